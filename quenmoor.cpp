// Entry point: command line, port choice, start-up rules, exit status.
int main() { return 0; }

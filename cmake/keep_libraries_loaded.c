/* Linked into every program of a sanitizer build, and only there. A library that is unloaded
   before the process ends takes its globals with it: what they still pointed to then looks
   leaked, and the frames that allocated it name no library, so no suppression could name one
   either. Keeping every library loaded to the end leaves the leak check the roots a normal run
   has at exit. */
int dlclose(void *handle);

int dlclose(void *handle) {
    (void)handle;
    return 0;
}

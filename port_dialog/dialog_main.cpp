// The port dialog program: shows the single-choice dialog and prints the chosen port. The entry
// point runs it only when a port must be asked for, so the toolkit is never loaded into the game.

#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/init.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "port_dialog/answer.hpp"

namespace pd = quenmoor::port_dialog;

int main(int argc, char** argv) {
    // The application object must exist before any window; its event loop never runs.
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return pd::kToolkitFailed;
    wxArrayString choices;
    for (const std::string_view c : pd::kPortChoices) choices.Add(std::string(c));
    int status = pd::kCancelled;
    {
        wxSingleChoiceDialog dialog(nullptr, "Select a port:", "Port Selection", choices);
        dialog.Raise();
        if (dialog.ShowModal() == wxID_OK) {
            const std::string selection = dialog.GetStringSelection().ToStdString();
            // Nothing chosen counts as no choice. A failed write leaves no answer, which the entry
            // point refuses.
            if (!selection.empty()) {
                std::printf("%s\n", selection.c_str());
                std::fflush(stdout);
                status = pd::kChosen;
            }
        }
    }
    wxEntryCleanup();
    return status;
}

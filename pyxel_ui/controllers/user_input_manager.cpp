#include "pyxel_ui/controllers/user_input_manager.hpp"

#include "platform/pyxel/pyxel.hpp"

namespace quenmoor {

UserInputManager::UserInputManager(ViewManager& view_manager_, TCPClient& server_client_)
    : view_manager(view_manager_), server_client(server_client_) {}

void UserInputManager::update() {
    if (pyxel::btnp(pyxel::KEY_ESCAPE)) pyxel::quit();
}

}  // namespace quenmoor

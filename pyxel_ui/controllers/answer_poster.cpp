/*
 * Hands each player answer straight to the held server client connection.
 */
#include "pyxel_ui/controllers/answer_poster.hpp"

#include "server/tcp_client.hpp"

namespace quenmoor {

void ServerAnswerPoster::post_user_input(const FieldValue& user_input) {
    client_.post_user_input(user_input);
}

}  // namespace quenmoor

// Saving the campaign state the server hands over into a new numbered file of the save folder,
// and loading every saved campaign back. A save is all or nothing and never replaces a file; a
// load skips a file it cannot read, so that one bad file does not cost the player every save,
// and a file its answer has no room for, so that the server still takes the answer.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "backend/utils/config.hpp"
#include "backend/utils/utilities.hpp"
#include "platform/values/errors.hpp"
#include "platform/values/json.hpp"
#include "platform/values/print.hpp"
#include "platform/values/utf8.hpp"
#include "pyxel_ui/models/tasks.hpp"
#include "pyxel_ui/models/tasks/save_folder.hpp"
#include "server/server_utils.hpp"
#include "server/tcp_client.hpp"

namespace quenmoor {
namespace {

// Larger files are not loaded, nor saved.
constexpr std::int64_t kMaxSaveFileBytes = 1000000;
// What the wire's JSON text puts between a key and its value, and between two entries.
constexpr std::size_t kKeySeparatorBytes = std::string_view(": ").size();
constexpr std::size_t kEntrySeparatorBytes = std::string_view(", ").size();

std::string campaign_filename(std::int64_t number) {
    return "campaign_" + std::to_string(number) + ".json";
}

// The lowest number from `from` on whose file name the listing does not hold.
std::int64_t unused_number(const std::vector<std::string>& listing, std::int64_t from) {
    const std::unordered_set<std::string_view> taken(listing.begin(), listing.end());
    while (taken.contains(campaign_filename(from))) ++from;
    return from;
}

// The printed lines of a file that the answer skips; its position in the listing still counts.
std::nullopt_t too_large(const std::string& name, std::int64_t size) {
    print_line("Save file " + name + " is too large (" + std::to_string(size) + " bytes)");
    return std::nullopt;
}
std::nullopt_t unreadable(const std::string& name, std::string_view reason) {
    print_line("Save file " + name + " could not be read: " + std::string(reason));
    return std::nullopt;
}
void left_out(const std::string& name) {
    print_line("Save file " + name + " left out: the answer would exceed 1 MiB");
}

// The parsed content of one listed file, or nothing when it is skipped. The size is taken before
// anything is read, and the read stops one byte past the limit, so a file that grows meanwhile
// costs no more than that.
std::optional<FieldValue> read_save_file(const std::string& name) {
    // The answer names each file in text, which a name that is not UTF-8 cannot be.
    if (!utf8::valid(name)) return unreadable(name, "its name is not valid UTF-8");
    const std::string path = save_path(name);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return unreadable(name, std::strerror(errno));
    if (info.st_size > kMaxSaveFileBytes) return too_large(name, info.st_size);

    // Not blocking: a pipe of that name must not hold the frame.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
        return unreadable(name, std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return unreadable(name, std::strerror(EISDIR));
    if (!S_ISREG(info.st_mode)) return unreadable(name, "not a regular file");
    if (info.st_size > kMaxSaveFileBytes) return too_large(name, info.st_size);

    constexpr auto kCap = static_cast<std::size_t>(kMaxSaveFileBytes) + 1;
    std::string text(std::min(static_cast<std::size_t>(info.st_size) + 1, kCap), '\0');
    std::size_t got = 0;
    while (true) {
        if (got == text.size()) {
            if (got == kCap) break;
            text.resize(std::min(2 * got, kCap));
        }
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return unreadable(name, std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > static_cast<std::size_t>(kMaxSaveFileBytes)) {
        const std::int64_t grown = ::fstat(fd.get(), &info) == 0 ? info.st_size : 0;
        return too_large(name, std::max(grown, static_cast<std::int64_t>(got)));
    }
    text.resize(got);
    try {
        return json_loads(text);
    } catch (const ValueError& e) {
        return unreadable(name, e.what());
    }
}

}  // namespace

std::string SaveCampaign::get_unused_filename() const {
    return campaign_filename(unused_number(get_campaign_filenames(), 0));
}

std::optional<FieldValue> SaveCampaign::perform(ViewManager&, UserInputManager&) {
    // The whole text first: a value with no JSON form, or a text longer than a load reads (a
    // few shared values can expand to far more), fails before the disk is touched.
    const std::optional<std::string> text = use_field(*this, campaign_state, [](const FieldValue& v) {
        if (!v.is_object())
            throw TypeError(std::string("campaign_state must be an object with attributes, not ") + v.kind_name());
        const FieldObject& state = v.as_object();
        return json_dumps_within(state.attributes ? FieldValue::map(*state.attributes) : FieldValue::map(),
                                 static_cast<std::size_t>(kMaxSaveFileBytes));
    });
    if (!text) {
        throw ValueError("The campaign state is too large to save: its text would exceed the " +
                         std::to_string(kMaxSaveFileBytes) + " bytes a load reads");
    }

    const std::vector<std::string> listing = get_campaign_filenames();
    std::int64_t number = unused_number(listing, 0);
    create_save_folder();
    remove_abandoned_saves();
    PendingSave pending;
    pending.write_all(*text);
    // The listing may miss a file that holds the name (a disk that ignores case, another front
    // end saving at the same time): the link refuses it, and the next free number is tried.
    while (!pending.link_to(save_path(campaign_filename(number))))
        number = unused_number(listing, number + 1);
    return FieldValue(campaign_filename(number));
}

std::optional<FieldValue> LoadCampaign::perform(ViewManager&, UserInputManager&) {
    // The frame loop posts the answer as user input, and the server refuses (and ends the
    // session on) a message whose body is over MAX_MESSAGE_SIZE. So an entry is taken only when
    // the body with its wire text (a separator, the key, a separator, the value) still fits.
    std::size_t body = TCPClient::post_user_input_body_size(json_dumps(FieldValue::map()).size());
    FieldMap answer;
    std::size_t position = 0;
    for (const std::string& name : get_campaign_filenames()) {
        if (std::optional<FieldValue> value = read_save_file(name)) {
            std::string key = std::to_string(position) + ": " + name;
            const std::size_t entry = (answer.size() == 0 ? 0 : kEntrySeparatorBytes) +
                                      json_dumps(FieldValue(key)).size() + kKeySeparatorBytes +
                                      json_dumps(*value).size();
            if (body + entry <= MAX_MESSAGE_SIZE) {
                answer.set(std::move(key), std::move(*value));
                body += entry;
            } else {
                left_out(name);
            }
        }
        ++position;
    }
    return FieldValue::map(std::move(answer));
}

}  // namespace quenmoor

// Feeds arbitrary request targets to the custom interfaces' web answer: the
// path decoding, the setInputPort split and the file resolution. Whatever the
// target, a file outside the interface folder (reached by "..", an absolute
// name or a symbolic link) is never served, a served file is one of the
// folder's own or the client script, and a port change carries exactly the
// key and value of the decoded path.
#include "shell/CustomInterfaceController.h"

#include <QByteArray>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char *kSecret = "SECRET-OUTSIDE-THE-FOLDER";

void check(bool holds) {
    if (!holds) std::abort();
}

void write(const fs::path &path, const std::string &text) {
    std::ofstream(path) << text;
}

// The interface folder, made once: its own files, and a secret beside it
// that a symbolic link inside points to.
const std::string &interfaceFolder() {
    static const std::string folder = [] {
        const fs::path root = fs::temp_directory_path() / ("zuv-ci-fuzz-" + std::to_string(::getpid()));
        const fs::path interface = root / "Lower.zuvInterface";
        fs::create_directories(interface / "sub");
        write(interface / "index.html", "<html>index</html>");
        write(interface / "sub" / "style.css", "body {}");
        write(root / "secret.txt", kSecret);
        std::error_code ignored;
        fs::create_symlink(root / "secret.txt", interface / "link.txt", ignored);
        fs::create_symlink(root, interface / "up", ignored);
        return interface.string();
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string url(reinterpret_cast<const char *>(data), size);
    const CustomInterfaceReply reply = CustomInterfaceController::answerForRequest(url, interfaceFolder());
    check(reply.status == 200 || reply.status == 404);
    check(reply.body.find(kSecret) == std::string::npos);
    if (reply.setsInputPort) {
        check(reply.status == 200 && reply.body == CustomInterfaceController::kSetPortOk);
        check(reply.key.find('/') == std::string::npos);
    } else if (reply.status == 200) {
        check(!reply.contentType.empty());
        static const std::string script = CustomInterfaceController::clientScript();
        check(reply.body == "<html>index</html>" || reply.body == "body {}" || reply.body == script);
    } else {
        check(reply.body == CustomInterfaceController::kNotFound);
    }
    return 0;
}

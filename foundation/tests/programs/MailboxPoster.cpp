// Posts to the mailbox many times, for the test of postings from several
// programs at once.
//
//   mailbox_poster ID COUNT OUTPUT
//
// Waits until <device>/go exists, so that all posters start together, then
// posts COUNT texts "P<ID>-<n>" and writes one line "slot text" per posting
// to OUTPUT.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "foundation/Mailbox.h"
#include "platform/device/Device.h"
#include "platform/base/Utf.h"

int main(int argc, char** argv) {
    if (argc != 4) return 64;
    std::string id = argv[1];
    int count = std::stoi(argv[2]);
    std::filesystem::path go = platform::DeviceRoot() / "go";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(go)) {
        if (std::chrono::steady_clock::now() > deadline) return 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::ofstream output(argv[3]);
    for (int n = 0; n < count; ++n) {
        std::string text = "P" + id + "-" + std::to_string(n);
        output << PostToMailbox(platform::FromUtf8(text)) << ' ' << text << '\n';
    }
    return output.good() ? 0 : 3;
}

#include "tools/phone/FactorySetup.h"

#include <cstdio>
#include <fstream>

#include "platform/device/FileSystem.h"
#include "platform/device/Registry.h"
#include "tools/phone/NewMessageNotifier.h"
#include "tools/phone/OutboxSender.h"
#include "tools/device/DeviceInstall.h"
#include "tools/phone/PhoneStore.h"
#include "tools/phone/ProgramName.h"

namespace phone {
namespace {

constexpr char16_t kNotificationKey[] =
    u"ControlPanel\\Notifications\\{A877D65B-239C-47a7-9304-0D347F580408}";

// A short, silent PCM sound: 8 kHz, 8 bit, mono, 0.1 s.
void WriteSilentWave(const std::filesystem::path& path) {
    const std::uint32_t samples = 800;
    auto u32 = [](std::ofstream& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [](std::ofstream& out, std::uint16_t v) {
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>(v >> 8));
    };
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    u32(out, 36 + samples);
    out.write("WAVEfmt ", 8);
    u32(out, 16);
    u16(out, 1);      // PCM
    u16(out, 1);      // mono
    u32(out, 8000);   // samples a second
    u32(out, 8000);   // bytes a second
    u16(out, 1);      // block size
    u16(out, 8);      // bits a sample
    out.write("data", 4);
    u32(out, samples);
    for (std::uint32_t i = 0; i < samples; ++i) out.put(static_cast<char>(0x80));
}

// Links the phone path to a built program, replacing an older link.
bool LinkProgram(const std::filesystem::path& source, std::u16string_view phonePath) {
    std::error_code error;
    if (!std::filesystem::exists(source, error)) return true;  // not built in this tree
    std::filesystem::path link = platform::HostPath(phonePath);
    std::filesystem::remove(link, error);
    std::filesystem::create_symlink(std::filesystem::canonical(source, error), link, error);
    return !error;
}

bool Fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", ProgramName(), what);
    return false;
}

}  // namespace

bool SetUpFactoryDevice(const std::filesystem::path& programDir) {
    CreateDirectoryW(u"\\Windows", nullptr);
    if (!LinkProgram(devicetools::SiblingProgram(programDir, "quilltmail"), u"\\Windows\\tmail.exe")) {
        return Fail("the messaging application cannot be installed");
    }
    if (!LinkProgram(devicetools::SiblingProgram(programDir, "libquillmoor.so"), u"\\Windows\\quillmoor.dll")) {
        return Fail("the rule client library cannot be installed");
    }
    // The phone's own program: the SMS transport's sender, which the message
    // store starts for what is submitted while no bridge of a real SMS stack
    // runs, and the notifier of new messages.
    if (!LinkProgram(devicetools::SiblingProgram(programDir, "quillphone"), kPhoneProgramPath) ||
        !RegisterPhoneProgram(kPhoneProgramPath)) {
        return Fail("the phone's own program cannot be installed");
    }

    std::u16string wave;
    if (!platform::ReadRegistryText(HKEY_CURRENT_USER, kNotificationKey, u"Wave", &wave)) {
        wave = kFactoryWave;
        if (platform::WriteRegistryText(HKEY_CURRENT_USER, kNotificationKey, u"Wave", wave) != ERROR_SUCCESS) {
            return Fail("the new-message sound setting cannot be written");
        }
    }
    std::filesystem::path sound = platform::HostPath(u"\\Windows\\" + wave + u".wav");
    std::error_code error;
    if (!std::filesystem::exists(sound, error)) WriteSilentWave(sound);

    // Logging on creates the message store with the SMS store and its folders.
    PhoneSession session;
    if (!session.Valid() || !session.SmsStore()) return Fail("the SMS store cannot be created");
    return true;
}

}  // namespace phone

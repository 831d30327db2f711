// PlaySoundW on the desktop: without a sound server nothing fails and the
// journal is written; with a PulseAudio daemon of the test's own (a null
// sink) a tone plays, a new one stops the one before, and "no sound" stops it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/desktop/DesktopSound.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/device/ShellJournal.h"
#include "platform/shell/Sound.h"
#include "testsupport/DesktopServices.h"
#include "testsupport/PrivateSoundServer.h"
#include "testsupport/TestDevice.h"

namespace {

// A mono 16-bit wave file of `seconds` of a sine tone at `hertz`.
void WriteTone(std::u16string_view phonePath, double seconds, double hertz) {
    constexpr std::uint32_t kRate = 8000;
    std::uint32_t samples = static_cast<std::uint32_t>(seconds * kRate);
    std::vector<std::int16_t> data(samples);
    for (std::uint32_t i = 0; i < samples; ++i) {
        data[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * hertz * i / kRate));
    }
    auto le32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto le16 = [](std::string& out, std::uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    std::uint32_t bytes = samples * 2;
    std::string wave = "RIFF";
    le32(wave, 36 + bytes);
    wave += "WAVEfmt ";
    le32(wave, 16);
    le16(wave, 1);  // PCM
    le16(wave, 1);  // mono
    le32(wave, kRate);
    le32(wave, kRate * 2);
    le16(wave, 2);
    le16(wave, 16);
    wave += "data";
    le32(wave, bytes);
    wave.append(reinterpret_cast<const char*>(data.data()), bytes);
    std::FILE* file = _wfopen(phonePath, u"wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(wave.data(), 1, wave.size(), file);
    std::fclose(file);
}

// Whether the process has loaded the library `soname`.
bool LibraryLoaded(const char* soname) {
    void* library = ::dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (library != nullptr) ::dlclose(library);
    return library != nullptr;
}

class DesktopSoundTest : public quilltest::DeviceTest {
protected:
    void SetUp() override {
        CreateDirectoryW(u"\\Windows", nullptr);
        WriteTone(u"\\Windows\\Long.wav", 8, 440);
        WriteTone(u"\\Windows\\Other.wav", 8, 660);
        WriteTone(u"\\Windows\\Short.wav", 0.2, 880);
    }
    static bool SoundRequestsDone() {
        return quilltest::WaitUntil([] { return platform::DesktopSoundRequestsPending() == 0; });
    }
};

TEST_F(DesktopSoundTest, WithoutSoundServerTheJournalIsWrittenAndNothingFails) {
    // No server's socket at all: the sound service is not even started, nor
    // libcanberra loaded (unless an earlier test of this process played).
    bool loadedBefore = LibraryLoaded("libcanberra.so.0");
    EXPECT_TRUE(PlaySoundW(u"\\Windows\\Long.wav", nullptr, SND_ASYNC));
    EXPECT_TRUE(SoundRequestsDone());
    EXPECT_EQ(platform::CallCount("ca_context_create"), 0u);
    if (!loadedBefore) {
        EXPECT_FALSE(LibraryLoaded("libcanberra.so.0"));
    }

    // A socket that nobody serves: libcanberra finds no server.
    const char* server = std::getenv("PULSE_SERVER");
    ASSERT_NE(server, nullptr);
    std::ofstream(std::string(server).substr(5)) << "";
    EXPECT_TRUE(PlaySoundW(u"\\Windows\\Long.wav", nullptr, SND_ASYNC));
    EXPECT_TRUE(SoundRequestsDone());
    EXPECT_TRUE(LibraryLoaded("libcanberra.so.0"));
    // A call that waits for the end of its sound returns when none can play.
    EXPECT_TRUE(PlaySoundW(u"\\Windows\\Short.wav", nullptr, SND_SYNC));
    platform::FailCall("ca_context_create");
    EXPECT_TRUE(PlaySoundW(u"\\Windows\\Short.wav", nullptr, SND_ASYNC));
    EXPECT_TRUE(SoundRequestsDone());
    EXPECT_EQ(platform::CallCount("ca_context_create"), 3u);
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    EXPECT_EQ(platform::ReadJournalLines("sounds.jsonl").size(), 5u);
}

TEST_F(DesktopSoundTest, ToneIsPlayedReplacedAndStoppedOnTheSoundServer) {
    SKIP_WITHOUT_DESKTOP_SERVICE(quilltest::PrivateSoundServer::Available(), "pulseaudio or pactl is missing");
    quilltest::PrivateSoundServer server(device_.Root() / "pulse");
    SKIP_WITHOUT_DESKTOP_SERVICE(server.Running(), "PulseAudio cannot run here; see " << server.Log());
    const std::string longFile = platform::HostName(u"\\Windows\\Long.wav");
    const std::string otherFile = platform::HostName(u"\\Windows\\Other.wav");

    EXPECT_TRUE(PlaySoundW(u"\\Windows\\Long.wav", nullptr, SND_ASYNC));
    EXPECT_TRUE(quilltest::WaitUntil([&] { return server.PlayingFiles() == std::vector<std::string>{longFile}; }));

    // A new sound stops the one before: one stream, of the new file.
    EXPECT_TRUE(PlaySoundW(u"\\Windows\\Other.wav", nullptr, SND_ASYNC));
    EXPECT_TRUE(quilltest::WaitUntil([&] { return server.PlayingFiles() == std::vector<std::string>{otherFile}; }));

    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    EXPECT_TRUE(quilltest::WaitUntil([&] { return server.PlayingFiles().empty(); }));

    // Without SND_ASYNC the call returns when the sound has ended.
    EXPECT_TRUE(PlaySoundW(u"\\Windows\\Short.wav", nullptr, SND_SYNC));
    EXPECT_TRUE(server.PlayingFiles().empty());
    // A failed start is no error either.
    platform::FailCall("ca_context_play");
    EXPECT_TRUE(PlaySoundW(u"\\Windows\\Long.wav", nullptr, SND_ASYNC));
    EXPECT_TRUE(SoundRequestsDone());
    EXPECT_EQ(platform::CallCount("ca_context_play"), 4u);
    EXPECT_EQ(platform::ReadJournalLines("sounds.jsonl").size(), 5u);
}

}  // namespace

// The fixture of the import tests: a device with the program's store and a
// logged-on session, in the time zone UTC (gammu's times are local, so the
// tests fix the zone), and the import of a file or of text in a format.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>

#include "interchange/MessageImport.h"
#include "store/Session.h"
#include "store/xStore.h"
#include "testsupport/TestDevice.h"

namespace interchangetest {

class ImportDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        SetProgramStore(&store_);
        session_ = SessionLogon();
    }
    void TearDown() override {
        SessionLogoff(session_);
        SetProgramStore(nullptr);
    }

    interchange::ImportReport ImportPath(const std::string& path, interchange::ForeignFormat format) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) throw std::runtime_error("cannot open " + path);
        interchange::ImportReport report = interchange::ImportFromFile(session_, file, format);
        std::fclose(file);
        return report;
    }
    interchange::ImportReport ImportText(const std::string& text, interchange::ForeignFormat format) {
        std::FILE* file = ::fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
        interchange::ImportReport report = interchange::ImportFromFile(session_, file, format);
        std::fclose(file);
        return report;
    }

    quilltest::ScopedDevice device_;
    xStore store_;
    IMAPISession* session_ = nullptr;
};

}  // namespace interchangetest

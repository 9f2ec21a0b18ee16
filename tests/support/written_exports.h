#pragma once

// A fixture with every other app's export file written by tests/transfer/make_exports.py (the
// test target defines KEYWELL_MAKE_EXPORTS as its path) and the manifest of the accounts each
// one holds. Written once per test program: the encrypted ones take a few key derivations.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace keywell::test {

class WrittenExports : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir();
        QProcess writer;
        writer.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(KEYWELL_MAKE_EXPORTS), folder->path()});
        ASSERT_TRUE(writer.waitForFinished(120'000));
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
        QFile file(folder->filePath(QStringLiteral("manifest.json")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        manifest = new nlohmann::json(nlohmann::json::parse(file.readAll().toStdString()));
    }
    static void TearDownTestSuite() {
        delete manifest;
        delete folder;
    }

    static QString path(const std::string& name) {
        return folder->filePath(QString::fromStdString(name));
    }
    static QByteArray bytesOf(const std::string& name) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline nlohmann::json* manifest = nullptr;
};

} // namespace keywell::test

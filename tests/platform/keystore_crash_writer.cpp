// Helper of the keystore crash test: writes known values through a KeystoreBox for ever, until
// the test kills it, and prints the number of each value once its write has returned (so the
// test knows which writes were acknowledged). Usage: keystore_crash_writer FOLDER
#include "keystore_crash_values.h"
#include "platform/keystore_box.h"
#include "support/await.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    keywell::KeystoreBox box(QString::fromLocal8Bit(argv[1]));
    for (int key = 0; key < keywell::test::crashKeyCount; ++key)
        keywell::test::await(box.write(keywell::test::crashKey(key), keywell::test::crashValue(0)));
    std::puts("ready");
    std::fflush(stdout);
    for (qint64 n = 1;; ++n) {
        keywell::test::await(box.write(keywell::test::crashKey(static_cast<int>(n % 4)),
                                       keywell::test::crashValue(n)));
        std::printf("%lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}

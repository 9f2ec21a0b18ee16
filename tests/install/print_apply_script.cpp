// Prints the Linux apply script the app would write, for the install tests that run it against
// a real install tree. Usage: print_apply_script INSTALL PROGRAM PID RESTART(0|1) WORK PACKAGE
#include "family/update/apply_script.h"

#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: print_apply_script INSTALL PROGRAM PID RESTART WORK PACKAGE\n");
        return 2;
    }
    const auto arg = [argv](int i) {
        return QString::fromLocal8Bit(argv[i]);
    };
    const QByteArray script = keywell::olvaApplyShellScript(arg(1), arg(2), arg(3).toLongLong(),
                                                            arg(4) == "1", arg(5), arg(6))
                                  .toUtf8();
    std::fwrite(script.constData(), 1, size_t(script.size()), stdout);
    return 0;
}

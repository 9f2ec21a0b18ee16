#pragma once

#include <QCoroTask>
#include <QStringList>
#include <functional>

class QWidget;

namespace keywell {

class AuthApp;

// Start-up, in order: the translations, the three services, the vault's load, then the lock's
// and the approvals' loads together, the family layer (hookUpOlva, with the program's
// arguments), then the root inside content. firstFrameReady runs once the root is in place.
// Every failure of a load still ends at a first screen.
QCoro::Task<AuthApp*> main(QWidget* content, std::function<void()> firstFrameReady,
                           QStringList arguments = {});

} // namespace keywell

/*
 * Turns every run into a CommandUnavailable error naming the function.
 */
#include "pendingcommand.h"

#include "framework/consoleerror.h"

quint8 PendingCommand::internalCommand() {
    throw CommandUnavailable(
        QStringLiteral("Страница %1 ещё не готова: функция не вызвана").arg(functionName()));
}

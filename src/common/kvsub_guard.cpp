// The command guard and the one way a failure is shown.
#include "kvsub_guard.h"

#include "kvdberror.h"
#include "kvsub_msg.h"

#include <exception>

void KvShowError(const EkvDBError &e, unsigned Flags)
{
    const QString text = KvLossText(e);
    if (!text.isEmpty())
        ShowMsg(text, Flags);
}

bool KvShowCurrentFailure()
{
    const std::exception_ptr failure = std::current_exception();
    if (!failure)
        return false;
    // Rethrowing is how the stored exception gets its type back. The first matching handler wins,
    // so the specific ones must stay ahead of std::exception.
    try {
        std::rethrow_exception(failure);
    } catch (const EkvAbort &) {
    } catch (const EkvDBError &e) {
        KvShowError(e);
    } catch (const std::exception &e) {
        ShowMsg(QString::fromLocal8Bit(e.what()), MB_ICONERROR);
    } catch (...) {
        ShowMsg(QStringLiteral("予期しないエラーが発生しました。"), MB_ICONERROR);
    }
    return true;
}

bool KvGuard(const std::function<void()> &Body)
{
    try {
        Body();
        return true;
    } catch (const std::exception &) {
        // The exception is found through std::current_exception, so this call must stay inside the
        // catch block. An empty Body ends here too, since calling it throws
        // std::bad_function_call.
        KvShowCurrentFailure();
    }
    return false;
}

bool KvGuardQuiet(const std::function<void()> &Body)
{
    try {
        Body();
        return true;
    } catch (...) {
        return false;
    }
}

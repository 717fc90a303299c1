#include "kvsub_guard.h"

#include "kvdberror.h"
#include "kvsub_msg.h"

#include <exception>

bool KvGuard(const std::function<void()> &Body)
{
    try {
        Body();
        return true;
    } catch (const EkvAbort &) {
    } catch (const EkvDBError &e) {
        ShowMsg(e.text(), MB_ICONERROR);
    } catch (const std::exception &e) {
        ShowMsg(QString::fromLocal8Bit(e.what()), MB_ICONERROR);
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

// Test support: the Qt warnings a test must not cause, kept while a watch lives (and passed on to
// the handler before it, so they still show in the output).
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Keeps every Qt message that contains one of Parts ("commitData", "closeEditor", ...).
class KvQtWarningWatch {
public:
    explicit KvQtWarningWatch(QStringList Parts) : FParts(std::move(Parts))
    {
        FOuter = Current();
        Current() = this;
        FPrevious = qInstallMessageHandler(&KvQtWarningWatch::handler);
    }
    ~KvQtWarningWatch()
    {
        qInstallMessageHandler(FPrevious);
        Current() = FOuter;
    }
    KvQtWarningWatch(const KvQtWarningWatch &) = delete;
    KvQtWarningWatch &operator=(const KvQtWarningWatch &) = delete;

    QStringList seen;

private:
    static KvQtWarningWatch *&Current()
    {
        static KvQtWarningWatch *current = nullptr;
        return current;
    }
    static void handler(QtMsgType Type, const QMessageLogContext &Context, const QString &Text)
    {
        KvQtWarningWatch *w = Current();
        if (w) {
            for (const QString &p : w->FParts)
                if (Text.contains(p)) {
                    w->seen << Text;
                    break;
                }
        }
        if (w && w->FPrevious)
            w->FPrevious(Type, Context, Text);
    }
    QStringList FParts;
    KvQtWarningWatch *FOuter = nullptr;
    QtMessageHandler FPrevious = nullptr;
};

// The warnings of item views whose editor was committed or closed where it does not belong.
inline QStringList KvEditorWarningParts()
{
    return {QStringLiteral("commitData called with an editor"), QStringLiteral("closeEditor called with an editor")};
}

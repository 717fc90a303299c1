#include "fmain.h"

#include "fobject.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QToolBar>

TfrmMain *frmMain = nullptr;

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent)
{
    frmMain = this;
    setWindowTitle(QStringLiteral("Kelvane for Postgres"));
    mdiArea = new QMdiArea(this);
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea);
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &TfrmMain::subWindowActivated);

    auto *pnlDB = addToolBar(QStringLiteral("データベース"));
    pnlDB->setObjectName(QStringLiteral("pnlDB"));
    cmbDBName = new QComboBox(pnlDB);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setMinimumWidth(340);
    cmbDBName->setFocusPolicy(Qt::NoFocus);
    cmbDBName->setToolTip(QStringLiteral("現行データベース"));
    pnlDB->addWidget(cmbDBName);
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameChange(); });

    tolTask = new QToolBar(QStringLiteral("タスクバー"), this);
    tolTask->setObjectName(QStringLiteral("tolTask"));
    tolTask->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tolTask->setMovable(false);
    addToolBar(Qt::BottomToolBarArea, tolTask);

    auto *sts = statusBar();
    sts->setObjectName(QStringLiteral("stsMain"));
    const int widths[3] = {100, 20, 50};
    for (int i = 0; i < 3; ++i) {
        stsPanel[i] = new QLabel(sts);
        stsPanel[i]->setMinimumWidth(widths[i]);
        sts->addWidget(stsPanel[i], i == 2 ? 1 : 0);
    }
    stsPanel[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stsPanel[1]->setAlignment(Qt::AlignCenter);
}

TfrmMain::~TfrmMain()
{
    if (frmMain == this)
        frmMain = nullptr;
}

TfrmObject *TfrmMain::CurrentForm() const
{
    const int i = cmbDBName->currentIndex();
    if (i < 0)
        return nullptr;
    return qobject_cast<TfrmObject *>(cmbDBName->itemData(i).value<QObject *>());
}

TfrmObject *TfrmMain::GetDBForm(const QString &ServerName) const
{
    if (TfrmObject *cur = CurrentForm(); cur && cur->ConnectionKey() == ServerName)
        return cur;
    const QList<QWidget *> children = ChildWindows();
    for (int i = children.size() - 1; i >= 0; --i)
        if (auto *f = qobject_cast<TfrmObject *>(children[i]); f && f->ConnectionKey() == ServerName)
            return f;
    return nullptr;
}

QList<QWidget *> TfrmMain::ChildWindows() const
{
    QList<QWidget *> out;
    for (QMdiSubWindow *sw : mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (sw->widget())
            out << sw->widget();
    return out;
}

QMdiSubWindow *TfrmMain::AddChild(QWidget *w)
{
    QMdiSubWindow *sw = mdiArea->addSubWindow(w);
    sw->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    sw->show();
    return sw;
}

QMdiSubWindow *TfrmMain::SubWindowOf(const QWidget *w) const
{
    for (QMdiSubWindow *sw : mdiArea->subWindowList())
        if (sw->widget() == w)
            return sw;
    return nullptr;
}

QWidget *TfrmMain::FindWindow(const QMetaObject &AClass, const QString &ACaption, bool ShowWindow)
{
    const QList<QWidget *> children = ChildWindows();
    for (int i = children.size() - 1; i >= 0; --i) {
        QWidget *w = children[i];
        if (!w->metaObject()->inherits(&AClass) || w->windowTitle() != ACaption)
            continue;
        if (ShowWindow) {
            if (QMdiSubWindow *sw = SubWindowOf(w)) {
                if (sw->isMinimized())
                    sw->showNormal();
                mdiArea->setActiveSubWindow(sw);
            }
        }
        return w;
    }
    return nullptr;
}

void TfrmMain::SetDefMessage()
{
    // The count of the current connection's object list comes with the list.
    if (!CurrentForm())
        return;
    const QVariant n = CurrentForm()->property("kvObjectCount"), s = CurrentForm()->property("kvSelectedCount");
    if (!n.isValid())
        return;
    if (s.toInt() <= 0)
        SetStatusText(QString::number(n.toInt()) + QStringLiteral("個のオブジェクトがあります。"));
    else
        SetStatusText(QString::number(n.toInt()) + QStringLiteral("個中 ") + QString::number(s.toInt())
                      + QStringLiteral("個のオブジェクトを選択中。"));
}

void TfrmMain::SetLoopMessage(int NowCount, int MaxCount)
{
    if (NowCount == 0 && MaxCount == 0)
        SetStatusText(QStringLiteral(" [ESC]キーを押すと処理を中断"));
    else if (MaxCount <= 0)
        SetStatusText(QString::number(NowCount) + QStringLiteral("件処理中... [ESC]キーを押すと処理を中断"));
    else
        SetStatusText(QString::number(NowCount) + QStringLiteral(" / ") + QString::number(MaxCount)
                      + QStringLiteral(" [ESC]キーを押すと処理を中断"));
    stsPanel[2]->repaint();
}

void TfrmMain::SetStatusText(const QString &Text)
{
    stsPanel[2]->setText(Text);
}

QString TfrmMain::StatusText() const
{
    return stsPanel[2]->text();
}

void TfrmMain::cmbDBNameChange()
{
    Q_EMIT currentConnectionChanged(CurrentForm());
}

void TfrmMain::SelectConnection(TfrmObject *Form)
{
    for (int i = 0; i < cmbDBName->count(); ++i)
        if (cmbDBName->itemData(i).value<QObject *>() == Form) {
            cmbDBName->setCurrentIndex(i);
            return;
        }
    cmbDBName->setCurrentIndex(-1);
}

void TfrmMain::AddConnection(TfrmObject *Form, const QString &Key)
{
    cmbDBName->addItem(Key, QVariant::fromValue<QObject *>(Form));
    cmbDBName->setCurrentIndex(cmbDBName->count() - 1);
    cmbDBNameChange();
}

void TfrmMain::RemoveConnection(TfrmObject *Form)
{
    for (int i = cmbDBName->count() - 1; i >= 0; --i) {
        if (cmbDBName->itemData(i).value<QObject *>() != Form)
            continue;
        cmbDBName->removeItem(i);
        if (cmbDBName->count() == 0)
            cmbDBName->setCurrentIndex(-1);
        else
            cmbDBName->setCurrentIndex(cmbDBName->count() - 1);
        cmbDBNameChange();
        return;
    }
}

void TfrmMain::subWindowActivated(QMdiSubWindow *w)
{
    if (!w)
        return;
    if (auto *f = qobject_cast<TfrmObject *>(w->widget()))
        f->FormActivate();
}

void TfrmMain::closeEvent(QCloseEvent *e)
{
    // Connection windows close first, from the last to the first; one may refuse.
    const QList<QWidget *> children = ChildWindows();
    for (int i = children.size() - 1; i >= 0; --i)
        if (auto *f = qobject_cast<TfrmObject *>(children[i])) {
            QMdiSubWindow *sw = SubWindowOf(f);
            if (!(sw ? sw->close() : f->close())) {
                e->ignore();
                return;
            }
        }
    e->accept();
}

#include "fdefine.h"
#include "kvform_toast.h"

#include "kvsub_layout.h"
#include "fddlexec.h"
#include "fmain.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvstdctl.h"
#include "kvtoolbar.h"
#include "kvsub_text.h"
#include "kvprogram_path.h"
#include "kvwait.h"
#include "kvcomctrls.h"
#include "rcross.h"
#include "rdata.h"
#include "rgrant.h"

#include <QAction>
#include <QHBoxLayout>
#include <QTreeWidget>

#include <functional>
#include <optional>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const char16_t *const MsgAskCompile = u"情報が変更されています。コンパイルしますか？";
const char16_t *const MsgLoadFailed = u"定義情報を読み込めませんでした。";
const char16_t *const MsgAskDelete = u"オブジェクトを削除しますか？";
const char16_t *const MsgDeleted = u"オブジェクトが削除されました。";
const char16_t *const MsgAskRevert = u"全ての変更を取り消しますか？";
const char16_t *const MsgNotAvailable = u"このページの機能はまだ使えません。";
const char16_t *const MsgNoName = u"名前を入力して下さい。";
const char16_t *const MsgNoSchema = u"スキーマ名を入力して下さい。";
const char16_t *const MsgNoChange = u"変更箇所が見つかりませんでした。";
const char16_t *const MsgSourceUnread = u"ソースを読み込めませんでした。";
const char *const kPlaceholder = "kvPagePlaceholder";
const char *const kFrame = "kvPageFrame";
} // namespace

TkvNameBar KvAddNameBar(QToolBar *Bar, const QString &Schema, const QString &Name, const QStringList &Schemas,
                        const TkvNameBarStyle &Style)
{
    // Boxes that take lower case keep the case of what they hold while upper-case names are
    // allowed, as the window base sets them when it starts; set so before the texts go in, a
    // stored object's schema in capitals is shown as the catalogue names it, not folded.
    const TEditCharCase charCase = Style.LowerCase && !Option.UseLowerName ? ecLowerCase : ecNormal;
    TkvNameBar b;
    b.Panel = new QWidget(Bar);
    b.Panel->setObjectName(QStringLiteral("pnlName"));
    auto *row = new QHBoxLayout(b.Panel);
    row->setContentsMargins(8, 0, 0, 0);
    auto combo = [&](const QString &ObjectName, int Width) {
        auto *c = new TkvComboBox(b.Panel);
        c->setObjectName(ObjectName);
        c->setEditable(true);
        c->SetCharCase(charCase);
        c->SetAutoSave(Style.AutoSave);
        if (Style.ListRows > 0)
            c->setMaxVisibleItems(Style.ListRows);
        c->setMinimumWidth(Width);
        return c;
    };
    row->addWidget(new QLabel(QStringLiteral("スキーマ"), b.Panel));
    b.Schema = combo(QStringLiteral("cmbSchema"), Style.SchemaWidth);
    b.Schema->addItems(Schemas);
    b.Schema->setCurrentText(Schema);
    row->addWidget(b.Schema);
    row->addWidget(new QLabel(QStringLiteral("名前"), b.Panel));
    b.Name = new TkvStrEdit(b.Panel);
    b.Name->setObjectName(QStringLiteral("txtName"));
    b.Name->SetCharCase(charCase);
    b.Name->SetAutoSave(Style.AutoSave);
    b.Name->setMinimumWidth(Style.NameWidth);
    b.Name->setText(Name);
    row->addWidget(b.Name);
    if (Style.TableWidth > 0) {
        row->addWidget(new QLabel(QStringLiteral("テーブル"), b.Panel));
        b.Table = combo(QStringLiteral("cmbTableName"), Style.TableWidth);
        row->addWidget(b.Table);
    }
    if (Style.AutoSave) {
        b.Schema->Save();
        b.Name->Save();
    }
    Bar->addWidget(b.Panel);
    return b;
}

QString TkvDefineForm::DefineCaption(TfrmObject *Owner, const QString &Kind, const QString &Schema,
                                     const QString &ObjectName, const QString &Table)
{
    if (ObjectName.isEmpty() || !Owner)
        return Kind + QStringLiteral(" - 新規");
    TkvConnection *c = Owner->dbsMain;
    const TRecParam p = MakeRecParam(c->Param(QStringLiteral("Server")), c->Param(QStringLiteral("Database")), Schema,
                                     c->Param(QStringLiteral("Port")), c->Param(QStringLiteral("User_Name")),
                                     c->Param(QStringLiteral("Password")), ObjectName, QString(), Table);
    // Objects of the whole server or database (roles, schemas, tablespaces) have no schema.
    const quint8 kind = !Table.isEmpty() ? 5 : Schema.isEmpty() ? 6 : 3;
    return Kind + QStringLiteral(" - ") + GetConnectionName(p, kind, false);
}

bool TkvDefineForm::Holds(TfrmObject *AOwner, const TkvObjectId &Id) const
{
    if (IsNew() || FId.Name.isEmpty() || Id.Name.isEmpty())
        return false;
    if (FId.ObjectType != Id.ObjectType || FId.Schema != Id.Schema || FId.Name != Id.Name)
        return false;
    // Routines and aggregates are told apart by their ids; a window of another kind that has
    // read its object's id since compares it only with a request that names one.
    const bool routine = Id.ObjectType == otFunction || Id.ObjectType == otProcedure || Id.ObjectType == otAggregate;
    if (routine ? FId.OID != Id.OID : (FId.OID != 0 && Id.OID != 0 && FId.OID != Id.OID))
        return false;
    if (!FId.Table.isEmpty() && !Id.Table.isEmpty() && FId.Table != Id.Table)
        return false;
    // The database as the caption names it: two connection windows of one database share it.
    TfrmObject *mine = Owner();
    if (mine == AOwner)
        return true;
    if (!mine || !AOwner || !mine->dbsMain || !AOwner->dbsMain)
        return false;
    for (const char *key : {"Server", "Database", "Port"})
        if (mine->dbsMain->Param(QLatin1String(key)) != AOwner->dbsMain->Param(QLatin1String(key)))
            return false;
    return true;
}

void TkvDefineForm::CheckDuplicate(const QMetaObject &Class, TfrmObject *Owner, const TkvObjectId &Id)
{
    if (Id.Name.isEmpty())
        return;
    const auto holds = [&](QWidget *w) {
        const auto *form = qobject_cast<TkvDefineForm *>(w);
        return form && w->metaObject()->inherits(&Class) && form->Holds(Owner, Id);
    };
    if (IkvMainWindow *main = KvMainWindow(); main && main->FindWindow(holds, true))
        throw EkvAbort();
}

QString TkvDefineForm::PageNotAvailableText()
{
    return QString::fromUtf16(MsgNotAvailable);
}

QString TkvDefineForm::NoNameText() { return QString::fromUtf16(MsgNoName); }
QString TkvDefineForm::NoSchemaText() { return QString::fromUtf16(MsgNoSchema); }
QString TkvDefineForm::NoChangeText() { return QString::fromUtf16(MsgNoChange); }
QString TkvDefineForm::SourceUnreadText() { return QString::fromUtf16(MsgSourceUnread); }
QString TkvDefineForm::DefineUnreadText() { return QString::fromUtf16(MsgLoadFailed); }

TkvDefineForm::TkvDefineForm(TfrmObject *AOwner, const TkvObjectId &Id, const QString &Kind, const QString &LayoutKey,
                             TSourceMode Mode)
    : TkvForm(AOwner), FKind(Kind), FLayoutKey(LayoutKey), FId(Id)
{
    // Definitions are read, and what the window writes runs, under the program's search path,
    // never the one the user set in the session: each read and each command of the base sets it
    // for its length (KvProgramPathScope), and from here until the first read, so that what a
    // kind reads while it is made does too.
    try {
        if (AOwner)
            FCreationPath = std::make_unique<KvProgramPathScope>(AOwner->dbsMain);
    } catch (const EkvDBError &) {
        // A session that cannot take the path cannot read either: the first read says why.
    }
    FMainLayout = new QVBoxLayout(this);
    FMainLayout->setContentsMargins(0, 0, 0, 0);
    FMainLayout->setSpacing(0);

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FMainLayout->addWidget(tolCmd);
    auto addCommand = [this](const char *name, const QString &text, int image) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (IkvMainWindow *main = KvMainWindow())
            a->setIcon(main->ImageIcon(image));
        tolCmd->addAction(a);
        return a;
    };
    actCompile = addCommand("actCompile", QStringLiteral("作成(&C)"), 15);
    actDelete = addCommand("actDelete", QStringLiteral("削除(&D)"), 41);
    actRefresh = addCommand("actRefresh", QStringLiteral("戻す(&R)"), 16);
    actExit = addCommand("actExit", QStringLiteral("終了(&X)"), 42);
    // A failure of a command (a lost session, say) is said in a message and ends the command;
    // it never leaves the event handler.
    connect(actCompile, &QAction::triggered, this, [this] { KvGuard([this] { Compile(actCompile); }); });
    connect(actDelete, &QAction::triggered, this, [this] { KvGuard([this] { DeleteObject(); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { KvGuard([this] { Reload(actRefresh); }); });
    connect(actExit, &QAction::triggered, this, [this] { KvGuard([this] { CloseWindow(); }); });

    pagObject = new QTabWidget(this);
    pagObject->setObjectName(QStringLiteral("pagObject"));
    FMainLayout->addWidget(pagObject, 1);
    connect(pagObject, &QTabWidget::currentChanged, this, [this](int Index) { KvGuard([&] { PageChanging(Index); }); });

    SetObjType(Id.ObjectType);
    SourceMode = Mode;
    // The object is new until the catalogue says otherwise (ChangedIsNew decides the pages).
    if (Mode == smShow)
        CreateTaskButton();
}

TkvDefineForm::~TkvDefineForm() = default;

TfrmObject *TkvDefineForm::Owner() const
{
    return OwnerForm() ? qobject_cast<TfrmObject *>(OwnerForm()->ConnectionWidget()) : nullptr;
}

TkvNameBar TkvDefineForm::AddNameBar(TfrmObject *AOwner, const TkvNameBarStyle &Style)
{
    QStringList schemas;
    if (Style.ListSchemas && AOwner && FId.Name.isEmpty() && SourceMode == smShow)
        AOwner->GetSchemaInfo(schemas, false);
    const TkvNameBar b = KvAddNameBar(tolCmd, FId.Schema, FId.Name, schemas, Style);
    pnlName = b.Panel;
    cmbSchema = b.Schema;
    txtName = b.Name;
    return b;
}

void TkvDefineForm::ListSchemasOnDropDown(TkvComboBox *Combo)
{
    Combo->OnDropDown = [this, Combo] {
        QStringList schemas;
        if (Owner())
            Owner()->GetSchemaInfo(schemas, false);
        const QString text = Combo->currentText();
        Combo->clear();
        Combo->addItems(schemas);
        Combo->setCurrentText(text);
    };
}

QWidget *TkvDefineForm::AddPage(const QString &ObjectName, const QString &Caption)
{
    auto *page = new QWidget;
    page->setObjectName(ObjectName);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    pagObject->addTab(page, Caption);
    return page;
}

QVBoxLayout *TkvDefineForm::PageLayout(QWidget *Page) const
{
    return Page ? qobject_cast<QVBoxLayout *>(Page->layout()) : nullptr;
}

void TkvDefineForm::AddSourcePage(bool MadeWhenShown)
{
    tabSource = AddPage(QStringLiteral("tabSource"), QStringLiteral("ソース"));
    // Until the window can write its DDL the editor would only ever be empty: the page says so
    // instead, and no editor is made.
    if (!CanCompile()) {
        SetPageFrame(tabSource, nullptr);
        return;
    }
    if (!MadeWhenShown)
        SourceEditor();
}

TkvMemo *TkvDefineForm::SourceEditor()
{
    if (!txtSource && tabSource && CanCompile()) {
        txtSource = new TkvMemo(tabSource);
        txtSource->setObjectName(QStringLiteral("txtSource"));
        // Typed DDL is a change like any other: leaving the page, 戻す and closing ask about it.
        connect(txtSource, &QsciScintilla::textChanged, this, [this] {
            if (FFillingSource || SourceMode != smShow || !txtSource->isModified())
                return;
            SetModified(true);
            UpdateCommands();
        });
        PageLayout(tabSource)->addWidget(txtSource);
        // An editor made after the window's creation step takes the user's settings itself.
        if (Created())
            ApplyUserFonts(txtSource);
    }
    return txtSource;
}

QWidget *TkvDefineForm::SetPageFrame(QWidget *Page, QWidget *Frame)
{
    if (!Page)
        return nullptr;
    QVBoxLayout *layout = PageLayout(Page);
    if (auto *old = PagePlaceholder(Page)) {
        layout->removeWidget(old);
        delete old;
    }
    if (!Frame) {
        auto *label = new QLabel(PageNotAvailableText(), Page);
        label->setObjectName(QLatin1String(kPlaceholder));
        label->setAlignment(Qt::AlignCenter);
        label->setEnabled(false);
        layout->addWidget(label, 1);
        return label;
    }
    if (QWidget *old = PageFrame(Page)) {
        layout->removeWidget(old);
        delete old;
    }
    Frame->setParent(Page);
    Frame->setProperty(kFrame, true);
    layout->addWidget(Frame, 1);
    Frame->show();
    return Frame;
}

QWidget *TkvDefineForm::AddPendingPage(const QString &ObjectName, const QString &Caption)
{
    QWidget *page = AddPage(ObjectName, Caption);
    SetPageFrame(page, nullptr);
    return page;
}

void TkvDefineForm::AddDataPage() { tabData = AddPendingPage(QStringLiteral("tabData"), QStringLiteral("データ")); }
void TkvDefineForm::AddGrantPage()
{
    tabGrant = AddPage(QStringLiteral("tabGrant"), QStringLiteral("権限"));
    if (KvGrantKind(ObjType()).IsEmpty())
        SetPageFrame(tabGrant, nullptr);
    // The frame itself is made when the page is first shown (GrantFrame).
}

TfraGrant *TkvDefineForm::GrantFrame()
{
    if (!fraGrant && tabGrant && !PagePlaceholder(tabGrant) && !PageFrame(tabGrant)) {
        fraGrant = new TfraGrant(this, tabGrant);
        SetPageFrame(tabGrant, fraGrant);
        connect(fraGrant, &TfraGrant::Changed, this, [this] { UpdateCommands(); });
    }
    return fraGrant;
}

void TkvDefineForm::ShowGrantPage()
{
    if (fraGrant)
        fraGrant->ShowData(FId.Schema, FId.Name, FId.OID);
}
void TkvDefineForm::AddCrossPage()
{
    // Every window's cross-reference page shows the window's own object.
    tabCross = AddPage(QStringLiteral("tabCross"), QStringLiteral("相関"));
    // The frame is made when the page is first shown (CrossFrame).
}

QString TkvDefineForm::CrossReportText(bool Referenced)
{
    TfraCross *cross = CrossFrame();
    if (!cross)
        return QString();
    if (!FCrossRead) {
        cross->ShowData(FId.Schema, FId.Name, CrossTable(), CrossParams(), FId.OID);
        FCrossRead = true;
    }
    const QTreeWidget *tree = Referenced ? cross->lstTree2 : cross->lstTree1;
    if (!tree || tree->topLevelItemCount() == 0)
        return QString();
    QStringList lines;
    std::function<void(const QTreeWidgetItem *, int)> walk = [&](const QTreeWidgetItem *node, int level) {
        for (int i = 0; i < node->childCount(); ++i) {
            const QTreeWidgetItem *child = node->child(i);
            lines << QString(2 * level - 2, QChar(0x3000)) + child->text(0);
            walk(child, level + 1);
        }
    };
    walk(tree->topLevelItem(0), 1);
    return lines.join(QLatin1Char('\n'));
}

TfraCross *TkvDefineForm::CrossFrame()
{
    if (!fraCross && tabCross && !PageFrame(tabCross)) {
        fraCross = new TfraCross(this);
        SetCrossFrame(fraCross);
    }
    return fraCross;
}

void TkvDefineForm::SetDataFrame(QWidget *Frame) { SetPageFrame(tabData, Frame); }
void TkvDefineForm::SetGrantFrame(QWidget *Frame) { SetPageFrame(tabGrant, Frame); }
void TkvDefineForm::SetCrossFrame(QWidget *Frame) { SetPageFrame(tabCross, Frame); }

QWidget *TkvDefineForm::PageFrame(QWidget *Page) const
{
    if (!Page)
        return nullptr;
    for (QWidget *w : Page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->property(kFrame).toBool())
            return w;
    return nullptr;
}

QLabel *TkvDefineForm::PagePlaceholder(QWidget *Page) const
{
    return Page ? Page->findChild<QLabel *>(QLatin1String(kPlaceholder), Qt::FindDirectChildrenOnly) : nullptr;
}

void TkvDefineForm::SetPageVisible(QWidget *Page, bool Visible)
{
    const int i = Page ? pagObject->indexOf(Page) : -1;
    if (i >= 0)
        pagObject->setTabVisible(i, Visible);
}

bool TkvDefineForm::PageVisible(QWidget *Page) const
{
    const int i = Page ? pagObject->indexOf(Page) : -1;
    return i >= 0 && pagObject->isTabVisible(i);
}

QWidget *TkvDefineForm::CurrentPage() const
{
    return pagObject->currentWidget();
}

void TkvDefineForm::SetObjectName(const QString &Schema, const QString &ObjectName)
{
    FId.Schema = Schema;
    FId.Name = ObjectName;
}

void TkvDefineForm::SetWindowCaption(const QString &Caption)
{
    SetCaptions(Caption, FTaskText);
}

void TkvDefineForm::ChangedIsNew()
{
    // The button names the object with its schema ("kt.t1" and "public.t1" are told apart), cut
    // to 24 characters and "…"; new windows of one kind are numbered as the caption is.
    QString task = IsNew() ? QStringLiteral("新規") : FId.Schema.isEmpty() ? FId.Name : FId.Schema + QLatin1Char('.') + FId.Name;
    if (task.size() > 24)
        task = task.left(24) + QChar(0x2026);
    FTaskText = task;
    SetWindowCaption(DefineCaption(Owner(), FKind, FId.Schema, IsNew() ? QString() : FId.Name));
    // A new object has only the pages that describe it.
    for (QWidget *page : {tabSource, tabData, tabGrant, tabCross})
        SetPageVisible(page, !IsNew());
    UpdateCommands();
}

void TkvDefineForm::UpdateCommands()
{
    const bool changeable = SourceMode == smShow && !KvIsToastWindow(this);
    // 作成 once something changed, or on the source page, whose text is the statement itself.
    const bool grants = fraGrant && fraGrant->IsChanged();
    const bool sourceShown = tabSource && txtSource && CurrentPage() == tabSource;
    actCompile->setEnabled(changeable && (CanCompile() || grants) && (Modified() || grants || sourceShown));
    actDelete->setEnabled(changeable && !IsNew() && !GetDropScript(false).isEmpty());
    actRefresh->setEnabled(!IsNew());
    // Reports describe the object as the catalogue has it: not for a new one or unsaved changes.
    const bool report = SourceMode == smShow && !IsNew() && !Modified();
    for (QAction *a : std::as_const(FReportActions))
        a->setEnabled(report);
}

void TkvDefineForm::StartWindow(TOpenMode OpenMode)
{
    FormCreate();
    SetIsNew(FId.Name.isEmpty());
    QWidget *page = nullptr;
    switch (OpenMode) {
    case omSource: page = tabSource; break;
    case omData: page = tabData; break;
    case omCross: page = tabCross; break;
    case omGrant: page = tabGrant; break;
    default: break;
    }
    if (!page || !PageVisible(page))
        page = pagObject->widget(0);
    pagObject->setCurrentWidget(page);
    FPageGuard = false;
    FLastPage = pagObject->currentIndex();
    // A source page that could not be read while the session was lost is read again once it
    // is back.
    if (SourceMode == smShow && Owner())
        connect(Owner(), &TfrmObject::reconnected, this, [this] {
            KvGuard([this] {
                if (FSourceUnread || !FUnreadPages.isEmpty())
                    LoadAll();
            });
        });
    if (!LoadAll())
        throw EkvAbort();
    FCreationPath.reset();
}

void TkvDefineForm::StartAndShow(TkvDefineForm *Window, TOpenMode OpenMode)
{
    try {
        Window->StartWindow(OpenMode);
    } catch (...) {
        delete Window;
        throw;
    }
    if (auto *main = dynamic_cast<TfrmMain *>(KvMainWindow())) {
        // The work area's frame measures its elided title at every step of the first layout;
        // the caption comes once the frame stands.
        const QString caption = Window->windowTitle();
        Window->setWindowTitle(QString());
        QMdiSubWindow *sub = main->AddChild(Window);
        Window->setWindowTitle(caption);
        if (sub)
            sub->setWindowTitle(caption);
    } else {
        Window->show();
    }
    // Left to itself the focus would come to the first button of the tool bar (削除 of an
    // existing object), which Space or Enter would then run.
    if (QWidget *box = Window->IsNew() ? Window->NewObjectFocus() : Window->OpeningFocus())
        box->setFocus();
}

QWidget *TkvDefineForm::NewObjectFocus() const
{
    return txtName;
}

QWidget *TkvDefineForm::OpeningFocus() const
{
    if (txtName && !txtName->isReadOnly() && KvIsField(txtName))
        return txtName;
    // The page's fields by the rule every window opens with.
    if (QWidget *page = pagObject ? pagObject->currentWidget() : nullptr)
        if (QWidget *field = KvFirstField(const_cast<TkvDefineForm *>(this), page))
            return field;
    return txtName && KvIsField(txtName) ? txtName : nullptr;
}

bool TkvDefineForm::LoadAll()
{
    std::optional<KvProgramPathScope> path;
    bool ok = false;
    try {
        TkvWaitCursor wait;
        path.emplace(Owner() ? Owner()->dbsMain : nullptr);
        ok = LoadDefinition();
        SetModified(false);
    } catch (...) {
        // The page says it could not be read (also when the read stopped on a lost session,
        // already said); the failure is said by whoever called.
        if (SourceMode == smShow)
            SetPageUnread(CurrentPage(), true);
        throw;
    }
    if (!ok) {
        if (SourceMode == smShow) {
            // A kind that reports its failed read by its answer: the page shown was not read
            // either.
            SetPageUnread(CurrentPage(), true);
            ShowMsg(QString::fromUtf16(MsgLoadFailed), MB_ICONERROR);
        }
        return false;
    }
    // Every page of the kind's own controls is read again.
    for (QWidget *page : QList<QWidget *>(FUnreadPages))
        SetPageUnread(page, false);
    if (SourceMode == smText || (tabSource && CurrentPage() == tabSource)) {
        try {
            FillSource();
        } catch (...) {
            if (SourceMode == smShow)
                SetSourceUnread(true);
            throw;
        }
    }
    // The privilege page is read when shown, and again with every later load once it has been,
    // so that its marks never outlive a reload.
    // Most windows never show these pages: their frames are made when first shown.
    if (SourceMode == smShow && !IsNew() && CurrentPage() == tabGrant)
        GrantFrame();
    if (SourceMode == smShow && !IsNew() && CurrentPage() == tabCross)
        CrossFrame();
    if (fraGrant && SourceMode == smShow && !IsNew() && (CurrentPage() == tabGrant || fraGrant->Loaded())) {
        TkvWaitCursor wait;
        ShowGrantPage();
    }
    UpdateCommands();
    if (fraCross && SourceMode == smShow && !IsNew() && CurrentPage() == tabCross)
        fraCross->ShowData(FId.Schema, FId.Name, CrossTable(), CrossParams(), FId.OID);
    PageShown(CurrentPage());
    return true;
}

void TkvDefineForm::FillSource()
{
    if (!CanCompile() || !SourceEditor())
        return;
    const QStringList source = GetSourceCreate();
    // The window's own text is no change, whatever a kind's own handlers of the editor make of it.
    const bool modified = Modified();
    FFillingSource = true;
    txtSource->setText(source.join(QLatin1Char('\n')));
    FFillingSource = false;
    txtSource->setModified(false);
    SetModified(modified);
    if (FSourceUnread)
        SetSourceUnread(false);
    txtSource->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    txtSource->setCursorPosition(0, 0);
}

void TkvDefineForm::SetSourceUnread(bool Unread)
{
    FSourceUnread = Unread;
    if (!tabSource)
        return;
    if (Unread && !FSourceUnreadLabel) {
        FSourceUnreadLabel = new QLabel(SourceUnreadText(), tabSource);
        FSourceUnreadLabel->setObjectName(QStringLiteral("lblSourceUnread"));
        FSourceUnreadLabel->setAlignment(Qt::AlignCenter);
        FSourceUnreadLabel->setStyleSheet(QStringLiteral("QLabel { color: #b00000; padding: 4px; }"));
        PageLayout(tabSource)->insertWidget(0, FSourceUnreadLabel);
    }
    if (FSourceUnreadLabel)
        FSourceUnreadLabel->setVisible(Unread);
    if (!Unread || !txtSource)
        return;
    // No text is shown that might be taken for the object's: an empty editor says nothing.
    const bool modified = Modified();
    FFillingSource = true;
    txtSource->clear();
    FFillingSource = false;
    txtSource->setModified(false);
    SetModified(modified);
}

void TkvDefineForm::SetPageUnread(QWidget *Page, bool Unread)
{
    if (!Page || Page == tabData || Page == tabGrant || Page == tabCross)
        return;
    if (Page == tabSource) {
        SetSourceUnread(Unread);
        return;
    }
    auto *notice = Page->findChild<QLabel *>(QStringLiteral("lblDefineUnread"), Qt::FindDirectChildrenOnly);
    if (Unread && !notice && PageLayout(Page)) {
        notice = new QLabel(DefineUnreadText(), Page);
        notice->setObjectName(QStringLiteral("lblDefineUnread"));
        notice->setAlignment(Qt::AlignCenter);
        notice->setStyleSheet(QStringLiteral("QLabel { color: #b00000; padding: 4px; }"));
        PageLayout(Page)->insertWidget(0, notice);
    }
    if (notice)
        notice->setVisible(Unread);
    FUnreadPages.removeAll(Page);
    if (!Unread)
        return;
    FUnreadPages << Page;
    // As on the source page, no statement text is shown that might be taken for the object's.
    const bool modified = Modified();
    for (TkvMemo *editor : StatementEditors())
        if (editor && Page->isAncestorOf(editor))
            editor->clear();
    SetModified(modified);
}

bool TkvDefineForm::PageUnread(QWidget *Page) const
{
    return Page && (Page == tabSource ? FSourceUnread : FUnreadPages.contains(Page));
}

bool TkvDefineForm::SourceHoldsNoStatement() const
{
    return !txtSource || KvScriptIsEmpty(txtSource->text().split(QLatin1Char('\n')));
}

bool TkvDefineForm::StatementEditorEmptied() const
{
    for (const TkvMemo *editor : StatementEditors())
        if (editor && KvScriptIsEmpty(editor->text().split(QLatin1Char('\n'))))
            return true;
    return false;
}

void TkvDefineForm::StartHeadless()
{
    // The creation step binds the queries to the owner's connection but would make the window a
    // shown one: the source mode is put back.
    const TSourceMode mode = SourceMode;
    FormCreate();
    SourceMode = mode;
    SetIsNew(FId.Name.isEmpty());
    if (!LoadAll())
        throw EkvDBError(KvLoadFailedText(FId.Schema, FId.Name));
    FCreationPath.reset();
}

QString KvLoadFailedText(const QString &Schema, const QString &Name)
{
    return QString::fromUtf16(MsgLoadFailed) + QStringLiteral(" (") + Schema + QLatin1Char('.') + Name + QLatin1Char(')');
}

void KvBindBulkRequests(TkvQuery &Query, const QList<TkvObjectRequest> &Requests, const QString &NamesParam, bool Tables)
{
    QStringList schemas, tables, names;
    for (const TkvObjectRequest &r : Requests) {
        schemas << r.Schema;
        tables << r.TableName;
        names << r.ObjectName;
    }
    Query.ParamByName(QStringLiteral("SCHEMAS")).value = KvTextArrayValue(schemas);
    if (Tables)
        Query.ParamByName(QStringLiteral("TABLES")).value = KvTextArrayValue(tables);
    Query.ParamByName(NamesParam).value = KvTextArrayValue(names);
}

void KvOpenBulkQuery(TkvQuery &Query, TkvConnection *Connection, const QString &Sql, const QList<TkvObjectRequest> &Requests,
                     const QString &NamesParam, bool Tables)
{
    Query.SetConnection(Connection);
    Query.SetReadOnly(true);
    // Every row is wanted: they come in one piece, not as one result per row.
    Query.SetFetchSize(-1);
    Query.SetSQL(Sql);
    KvBindBulkRequests(Query, Requests, NamesParam, Tables);
    Query.Open();
    Query.FetchAll();
}

QStringList TkvDefineForm::SourceText()
{
    const KvProgramPathScope path(Owner() ? Owner()->dbsMain : nullptr);
    return GetSourceCreate();
}

QStringList TkvDefineForm::Script()
{
    const KvProgramPathScope path(Owner() ? Owner()->dbsMain : nullptr);
    StartHeadless();
    const QStringList script = GetSourceCreate();
    // Writing the script may pass through the pages' change handlers; a shown window's commands
    // follow its state afterwards.
    UpdateCommands();
    return script;
}

void TkvDefineForm::PageChanging(int NewIndex)
{
    if (FPageGuard)
        return;
    if (Modified() && !KvIsToastWindow(this) && FLastPage >= 0 && FLastPage != NewIndex) {
        // The tab widget has moved already, but the question is about the page being left: the
        // window goes back to it while the user answers, so that Yes compiles that page's changes.
        auto showPage = [this](int Index) {
            FPageGuard = true;
            pagObject->setCurrentIndex(Index);
            FPageGuard = false;
        };
        showPage(FLastPage);
        const int answer = ShowMsg(QString::fromUtf16(MsgAskCompile), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES) {
            const QPointer<TkvDefineForm> self(this);
            Compile(this);
            // A compile that failed (or was declined) keeps the page and its edits; one that
            // closed the window leaves nothing to show.
            if (!self || Modified() || !isVisible())
                return;
        } else {
            SetModified(false);
        }
        if (NewIndex < 0 || NewIndex >= pagObject->count() || !pagObject->isTabVisible(NewIndex))
            return;
        showPage(NewIndex);
    }
    FLastPage = NewIndex;
    PageChange();
}

void TkvDefineForm::PageChange()
{
    if (IsNew()) {
        UpdateCommands();
        PageShown(CurrentPage());
        return;
    }
    LoadAll();
}

void TkvDefineForm::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (Modified() && SourceMode == smShow &&
        ShowMsg(QString::fromUtf16(MsgAskRevert), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (IsNew()) {
        SetModified(false);
        return;
    }
    LoadAll();
}

TkvCompileTarget TkvDefineForm::CompileTarget() const
{
    TkvCompileTarget t;
    t.Object = FId;
    t.IsNew = IsNew();
    return t;
}

bool TkvDefineForm::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    Q_UNUSED(Script);
    Q_UNUSED(Target);
    return true;
}

QString TkvDefineForm::ChosenSchema(const QString &Typed) const
{
    if (!FId.Schema.isEmpty() && (Typed == FId.Schema || Typed == FId.Schema.toLower()))
        return FId.Schema;
    if (cmbSchema && cmbSchema->findText(Typed) >= 0)
        return Typed;
    return KvTypedName(Typed);
}

bool TkvDefineForm::CheckCompileInput()
{
    auto fail = [](const QString &Text, QWidget *Box) {
        ShowMsg(Text, MB_ICONWARNING);
        if (Box)
            Box->setFocus();
        return false;
    };
    if (txtName && txtName->text().trimmed().isEmpty())
        return fail(NoNameText(), txtName);
    if (cmbSchema && cmbSchema->currentText().trimmed().isEmpty())
        return fail(NoSchemaText(), cmbSchema);
    return CheckInput();
}

void TkvDefineForm::Compile(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (SourceMode != smShow || KvIsToastWindow(this) || !Owner())
        return;
    // A value typed into a box and not yet left is part of the compile: leaving the box runs
    // what leaving it does (a new object's name written into its source text, a cell committed).
    ExitActiveControl(this);
    // A page that could not be read sends nothing: the source page's text is the statement
    // itself, the controls of a definition page hold what the statements are built from. (A page
    // whose editor is made when first filled has none while it could not be read.)
    const bool onSource = CanCompile() && tabSource && CurrentPage() == tabSource;
    if (PageUnread(CurrentPage())) {
        ShowMsg(CurrentPage() == tabSource ? SourceUnreadText() : DefineUnreadText(), MB_ICONWARNING);
        return;
    }
    if (!CheckCompileInput())
        return;
    // What the kind reads to write its statements is read under the program's path; the
    // statements run under it again inside the compile's transaction (KvCompileScript).
    std::optional<KvProgramPathScope> path;
    path.emplace(Owner()->dbsMain);
    const bool wasNew = IsNew();
    const TkvObjectId before = FId;
    // A new object is made under the typed name; it keeps that name only once it is made. The
    // window knows it by the name the server gives it (a name typed in quotes loses them).
    if (wasNew) {
        if (cmbSchema)
            FId.Schema = ChosenSchema(cmbSchema->currentText().trimmed());
        if (txtName)
            FId.Name = KvTypedName(txtName->text().trimmed());
        FId.Table = NewObjectTable();
    }
    auto keepOld = [&] {
        if (wasNew)
            FId = before;
    };
    // Nor does a source text that holds no statement (an emptied page never drops the object),
    // nor a definition page whose statement text is emptied the same way: the kind is not asked
    // for its statements then. An unchanged text is run as it stands: it re-creates the object.
    const bool askKind =
        CanCompile() && !(onSource ? SourceHoldsNoStatement() : StatementEditorEmptied());
    TkvCompileTarget target = CompileTarget();
    QStringList script;
    if ((askKind && !GetCompileScript(script, target)) || !AppendGrantSource(script)) {
        keepOld();
        return;
    }
    path.reset();
    if (KvScriptIsEmpty(script) && !target.AfterSteps) {
        // Nothing to apply: the window shows the object as the catalogue has it again.
        ShowMsg(NoChangeText(), MB_ICONWARNING);
        keepOld();
        if (!IsNew()) {
            SetModified(false);
            LoadAll();
        }
        return;
    }
    // The run commits also when statements failed with the stop box cleared: what did run is
    // in the database then.
    bool committed = false;
    const bool tellLists = TellsListsAfterCompile();
    const auto afterCommit = [&committed, tellLists] {
        committed = true;
        if (tellLists)
            RefreshObjectWindows();
    };
    if (!KvCompileScript(Owner(), script, target, afterCommit)) {
        // A run with failed statements (the stop box cleared) committed the others: an existing
        // object is read again as it now is, for compiling the same edits once more would run
        // again what already ran. Otherwise the edits stay, the window stays modified.
        if (!committed || wasNew) {
            keepOld();
            return;
        }
    }
    SetModified(false);
    if (wasNew)
        SetIsNew(false);
    // What the kind looks up of the object made (a routine by the signature it read before) and
    // reads of it again, under the path it was written under.
    path.emplace(Owner()->dbsMain);
    if (!AfterCompile(wasNew)) {
        CloseWindow();
        return;
    }
    LoadAll();
}

bool TkvDefineForm::AppendGrantSource(QStringList &Script)
{
    return !fraGrant || fraGrant->GetSource(Script);
}

bool TkvDefineForm::DeleteObject()
{
    if (SourceMode != smShow || IsNew() || KvIsToastWindow(this) || !Owner() || GetDropScript(false).isEmpty())
        return false;
    bool cascade = false;
    TkvOptionList options;
    if (DropAsksCascade())
        options << TkvOptionItem{QStringLiteral("CASCADE オプション"), &cascade};
    if (AskWithOptions(QString::fromUtf16(MsgAskDelete), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, options) != IDYES)
        return false;
    try {
        TkvWaitCursor wait;
        const KvProgramPathScope path(Owner()->dbsMain);
        if (DropOutsideTransaction())
            KvRunOutsideTransaction(Owner(), KvSplitScript(GetDropScript(cascade)));
        else
            for (const QString &statement : KvSplitScript(GetDropScript(cascade)))
                Owner()->ExecuteSQL(statement);
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONERROR);
        return false;
    }
    ShowMsg(QString::fromUtf16(MsgDeleted), MB_ICONINFORMATION);
    SetModified(false);
    // The object lists would otherwise still show the dropped object.
    if (TellsListsAfterDelete())
        RefreshObjectWindows();
    CloseWindow();
    return true;
}

void TkvDefineForm::LoadWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->KeyExists(LayoutKey()) || !SettingsRegistry->OpenKey(LayoutKey(), false)) {
        LoadLayoutValues(nullptr);
        return;
    }
    KvReadWindowSize(this);
    LoadLayoutValues(SettingsRegistry);
    SettingsRegistry->CloseKey();
}

void TkvDefineForm::SaveWindowSettings()
{
    // The window closes (the close is agreed): the data page's query closes with it, keeping the
    // column widths as every close of it does.
    if (tabData)
        if (auto *data = qobject_cast<TfraData *>(PageFrame(tabData)))
            KvGuardQuiet([&] { data->Close(); });
    if (SourceMode != smShow || !SettingsRegistry || !SettingsRegistry->OpenKey(LayoutKey(), true))
        return;
    KvWriteWindowSize(this);
    SaveLayoutValues(*SettingsRegistry);
    SettingsRegistry->CloseKey();
}

void TkvDefineForm::showEvent(QShowEvent *e)
{
    TkvForm::showEvent(e);
    if (FShownOnce)
        return;
    FShownOnce = true;
    // The first showing lets the command bar wrap its buttons at a common width.
    KvSetCommandButtonWidths(tolCmd);
}

#include "fsample.h"

#include "fsource.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_types.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const QString kLayoutKey = QStringLiteral("GUI\\SAMPLE");
const char16_t *const MsgNoFile = u"ファイルが見つかりません。";

const char *const kProcedureSample = R"(-- プロシージャの例: 在庫を移し替え、移した数を INOUT 引数で返す
CREATE OR REPLACE PROCEDURE public.move_stock(
    p_item     integer,
    p_from     integer,
    p_to       integer,
    INOUT p_qty integer DEFAULT 1)
LANGUAGE plpgsql
AS $$
BEGIN
    UPDATE stock SET qty = qty - p_qty WHERE item_id = p_item AND store_id = p_from;
    IF NOT FOUND THEN
        RAISE EXCEPTION '在庫がありません: item %', p_item;
    END IF;
    INSERT INTO stock (item_id, store_id, qty) VALUES (p_item, p_to, p_qty)
        ON CONFLICT (item_id, store_id) DO UPDATE SET qty = stock.qty + EXCLUDED.qty;
    COMMIT;  -- プロシージャの中ではトランザクションを終えられる
END;
$$;

-- 呼び出し
-- CALL public.move_stock(10, 1, 2, 5);
)";

const char *const kFunctionSample = R"(-- 関数の例 1: SQL 関数 (既定値つき引数)
CREATE OR REPLACE FUNCTION public.add_tax(price numeric, rate numeric DEFAULT 0.10)
RETURNS numeric
LANGUAGE sql IMMUTABLE STRICT
AS $$
    SELECT round(price * (1 + rate), 0)
$$;

-- 関数の例 2: PL/pgSQL で表を返す関数
CREATE OR REPLACE FUNCTION public.orders_of(p_customer integer)
RETURNS TABLE (order_id integer, ordered_on date, total numeric)
LANGUAGE plpgsql STABLE
AS $$
BEGIN
    RETURN QUERY
        SELECT o.id, o.ordered_on, o.total
          FROM orders o
         WHERE o.customer_id = p_customer
         ORDER BY o.ordered_on;
END;
$$;

-- 関数の例 3: 可変長引数 (VARIADIC) と OUT 引数
CREATE OR REPLACE FUNCTION public.min_max(VARIADIC vals integer[], OUT lo integer, OUT hi integer)
LANGUAGE sql IMMUTABLE
AS $$
    SELECT min(v), max(v) FROM unnest(vals) AS v
$$;

-- 呼び出し
-- SELECT public.add_tax(1000);
-- SELECT * FROM public.orders_of(1);
-- SELECT * FROM public.min_max(3, 1, 4, 1, 5);
)";

const char *const kPackageSample = R"(-- パッケージ仕様部の例 (Advanced Server)
CREATE OR REPLACE PACKAGE public.stock_pkg
IS
  /* グローバル変数宣言 */
  g_last_item integer;

  /* プロシージャ、ファンクション宣言 */
  PROCEDURE receive(p_item integer, p_qty integer);
  FUNCTION  on_hand(p_item integer) RETURN integer;
END stock_pkg;
)";

const char *const kPackageBodySample = R"(-- パッケージ本体の例 (Advanced Server)
CREATE OR REPLACE PACKAGE BODY public.stock_pkg
IS
  PROCEDURE receive(p_item integer, p_qty integer)
  IS
  BEGIN
    UPDATE stock SET qty = qty + p_qty WHERE item_id = p_item;
    g_last_item := p_item;
  END;

  FUNCTION on_hand(p_item integer) RETURN integer
  IS
    v_qty integer;
  BEGIN
    SELECT sum(qty) INTO v_qty FROM stock WHERE item_id = p_item;
    RETURN coalesce(v_qty, 0);
  END;
END stock_pkg;
)";

const char *const kTypeSample = R"(-- 複合型の例
CREATE TYPE public.address AS (
    zip     varchar(8),
    city    text COLLATE "C",
    street  text
);

-- 列挙型の例 (ラベルは文字列定数として書く)
CREATE TYPE public.order_state AS ENUM ('受付', '出荷済み', 'it''s done');

-- 範囲型の例
CREATE TYPE public.floatrange AS RANGE (
    SUBTYPE = float8,
    SUBTYPE_DIFF = float8mi
);

-- シェル型の例 (基本型を作る前に入出力関数のために宣言する)
CREATE TYPE public.my_base;
)";

const char *const kAggregateSample = R"(-- 集約関数の例 1: 通常の集約 (並列実行と移動集約に対応)
CREATE AGGREGATE public.sum_sq (numeric) (
    SFUNC = public.sum_sq_step,      -- (numeric, numeric) RETURNS numeric
    STYPE = numeric,
    INITCOND = '0',
    COMBINEFUNC = pg_catalog.numeric_add,
    MSFUNC = public.sum_sq_step,
    MINVFUNC = public.sum_sq_undo,
    MSTYPE = numeric,
    MINITCOND = '0',
    PARALLEL = SAFE
);

-- 集約関数の例 2: 順序集合集約 (WITHIN GROUP で呼ぶ)
CREATE AGGREGATE public.pick_nth (integer ORDER BY anyelement) (
    SFUNC = public.pick_nth_step,
    STYPE = internal,
    FINALFUNC = public.pick_nth_final,
    FINALFUNC_EXTRA
);

-- 呼び出し
-- SELECT public.sum_sq(x) FROM t;
-- SELECT public.pick_nth(2) WITHIN GROUP (ORDER BY x) FROM t;
)";

} // namespace

QString TfrmSample::SampleFileName(int ObjectType)
{
    switch (ObjectType) {
    case otProcedure: return QStringLiteral("sample/procedure.sql");
    case otFunction: return QStringLiteral("sample/function.sql");
    case otPackage: return QStringLiteral("sample/package.sql");
    case otPackageBody: return QStringLiteral("sample/packagebody.sql");
    case otType: return QStringLiteral("sample/type.sql");
    case otAggregate: return QStringLiteral("sample/aggregate.sql");
    default: return QString();
    }
}

QString TfrmSample::BuiltInSample(int ObjectType)
{
    switch (ObjectType) {
    case otProcedure: return QString::fromUtf8(kProcedureSample);
    case otFunction: return QString::fromUtf8(kFunctionSample);
    case otPackage: return QString::fromUtf8(kPackageSample);
    case otPackageBody: return QString::fromUtf8(kPackageBodySample);
    case otType: return QString::fromUtf8(kTypeSample);
    case otAggregate: return QString::fromUtf8(kAggregateSample);
    default: return QString();
    }
}

int TfrmSample::ShowWindow(TfrmSource *AOwner, int ObjectType)
{
    return Show(AOwner, AOwner->SampleWindow, ObjectType, SampleFileName(ObjectType));
}

int TfrmSample::ShowWindowAgr(QWidget *AOwner, QPointer<QWidget> &Slot, int ObjectType)
{
    return Show(AOwner, Slot, ObjectType, ObjectType == otAggregate ? SampleFileName(otAggregate) : QString());
}

int TfrmSample::Show(QWidget *AOwner, QPointer<QWidget> &Slot, int ObjectType, const QString &FileName)
{
    auto *viewer = qobject_cast<TfrmSample *>(Slot.data());
    if (!viewer) {
        viewer = new TfrmSample(AOwner);
        Slot = viewer;
        viewer->setWindowTitle(GetObjectTypeName(static_cast<quint8>(ObjectType)) + QStringLiteral(" - サンプル"));
    }
    // The user's own file first, else the program's example of the kind.
    QString text;
    const QString path = FileName.isEmpty() ? QString() : CommonDataDir + FileName;
    bool found = false;
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        if (!KvReadTextFile(path, text, GetTextEncoding()))
            throw std::runtime_error(QString(path + QStringLiteral(" を読み込めません。")).toStdString());
        found = true;
    } else if (!FileName.isEmpty()) {
        text = BuiltInSample(ObjectType);
        found = !text.isEmpty();
    }
    if (!found) {
        ShowMsg(QString::fromUtf16(MsgNoFile), MB_ICONWARNING);
        viewer->close();
        return 0;
    }
    viewer->txtSample->setReadOnly(false);
    viewer->txtSample->setText(text);
    viewer->txtSample->setReadOnly(true);
    viewer->txtSample->setModified(false);
    viewer->txtSample->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    viewer->show();
    viewer->raise();
    return 1;
}

TfrmSample::TfrmSample(QWidget *AOwner) : TkvForm(AOwner, AOwner)
{
    setObjectName(QStringLiteral("frmSample"));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    resize(560, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnExit = new QAction(QStringLiteral("終了(&X)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    if (IkvMainWindow *main = KvMainWindow())
        btnExit->setIcon(main->ImageIcon(42));
    tolCmd->addAction(btnExit);
    layout->addWidget(tolCmd);
    txtSample = new TkvMemo(this);
    txtSample->setObjectName(QStringLiteral("txtSample"));
    txtSample->setReadOnly(true);
    txtSample->setWrapMode(QsciScintilla::WrapNone);
    layout->addWidget(txtSample, 1);
    connect(btnExit, &QAction::triggered, this, &QWidget::close);
    SetWindowImage(99);
    FormCreate();
}

TfrmSample::~TfrmSample()
{
    // The requesting window's field is a guarded pointer: it empties itself now, so the next
    // request makes a new viewer.
    SaveWindowSettings();
}

void TfrmSample::LoadWindowSettings()
{
    int state = 0;
    if (SettingsRegistry && SettingsRegistry->KeyExists(kLayoutKey) && SettingsRegistry->OpenKey(kLayoutKey, false)) {
        state = SettingsRegistry->GetInteger(QStringLiteral("WindowState"), 0);
        resize(SettingsRegistry->GetInteger(QStringLiteral("Width"), width()),
               SettingsRegistry->GetInteger(QStringLiteral("Height"), height()));
        SettingsRegistry->CloseKey();
    }
    // A minimized viewer comes back normal; a normal one opens at the mouse cursor.
    if (state == 2) {
        setWindowState(Qt::WindowMaximized);
        return;
    }
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    move(QCursor::pos() - QPoint(caption, caption));
}

void TfrmSample::SaveWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kLayoutKey, true))
        return;
    const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    SettingsRegistry->WriteInteger(QStringLiteral("WindowState"), state);
    if (state == 0) {
        SettingsRegistry->WriteInteger(QStringLiteral("Width"), width());
        SettingsRegistry->WriteInteger(QStringLiteral("Height"), height());
    }
    SettingsRegistry->CloseKey();
}

// "オプション": the general settings of the program (Option), the SQL formatter's settings
// (FormatOption) and the shortcuts of the main window's commands, on eight pages. The dialog edits
// the records in memory only; they are written when the program ends. On OK the open connection
// windows follow the tree order, the search panel and the row selection at once.
#pragma once

#include "kvformatoption.h"

#include <QDialog>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TkvNumEdit;
class TkvStrEdit;

class TfrmOption : public QDialog {
    Q_OBJECT
public:
    // Shows the dialog modally; true when it was closed with OK and the settings were stored.
    static bool ShowWindow();
    // The dialog's caller: the main window's command "オプション(&P)..." (actToolOption).
    static void Register();

    explicit TfrmOption(QWidget *parent = nullptr);

    QTabWidget *pagOption = nullptr;
    QWidget *tabObject = nullptr, *tabDefine = nullptr, *tabSQL = nullptr, *tabData = nullptr,
            *tabFormat = nullptr, *tabKey = nullptr, *tabOutput = nullptr, *tabDetail = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnHelp = nullptr;

    // "オブジェクトリスト"
    QGroupBox *rdoSort = nullptr;
    QButtonGroup *grpSort = nullptr;
    QToolButton *btnTable = nullptr, *btnIndex = nullptr, *btnView = nullptr, *btnFunc = nullptr, *btnType = nullptr,
                *btnTrigger = nullptr, *btnSeq = nullptr, *btnMView = nullptr, *btnConst = nullptr, *btnRule = nullptr,
                *btnAgrg = nullptr, *btnProc = nullptr, *btnPack = nullptr, *btnPackB = nullptr, *btnSynonym = nullptr;
    QCheckBox *chkData = nullptr, *chkRowSelect = nullptr, *chkDelErr = nullptr, *chkFind = nullptr,
              *chkFindAuto = nullptr, *chkProgress = nullptr, *chkUserFirst = nullptr;
    // "定義情報"
    QComboBox *cmbOpenMode = nullptr;
    QCheckBox *chkShowDDL = nullptr, *chkShowStorageSource = nullptr, *chkShowColumnSource = nullptr,
              *chkCloseDDL = nullptr, *chkBeforeSource = nullptr, *chkBeforeSrcDialog = nullptr,
              *chkBeforeSrcRenum = nullptr, *chkBeforeSrcHead = nullptr, *chkAfterSource = nullptr,
              *chkAfterSrcDialog = nullptr, *chkAfterSrcRenum = nullptr, *chkAfterSrcHead = nullptr,
              *chkBackupData = nullptr, *chkDefaultAutoQuote = nullptr;
    QLabel *lblBeforeSource = nullptr, *lblAfterSource = nullptr;
    TkvStrEdit *txtBeforeSource = nullptr, *txtAfterSource = nullptr;
    QPushButton *btnBeforeSource = nullptr, *btnAfterSource = nullptr;
    // "SQL実行"
    QListWidget *lstDiagramFontName = nullptr, *lstGridFontName = nullptr;
    TkvNumEdit *txtDiagramFontSize = nullptr, *txtGridFontSize = nullptr, *txtSQLBuf = nullptr;
    QPlainTextEdit *txtDiagramFontSample = nullptr, *txtGridFontSample = nullptr;
    QCheckBox *chkUsePartial = nullptr;
    // "データ"
    QListWidget *lstDataFontName = nullptr;
    TkvNumEdit *txtDataFontSize = nullptr, *txtDataColWidthH = nullptr, *txtDataColWidthV = nullptr,
               *txtDefTopRecord = nullptr;
    QPlainTextEdit *txtDataFontSample = nullptr;
    QGroupBox *rdoDataShowMode = nullptr;
    QButtonGroup *grpDataShowMode = nullptr;
    QCheckBox *chkShowWhereGrid = nullptr, *chkWhereAutoQuote = nullptr, *chkUpdateMode = nullptr,
              *chkAddStripe = nullptr;
    QComboBox *cmbDateFormat = nullptr, *cmbTimeFormat = nullptr;
    // "整形出力"
    TkvNumEdit *txtIndent = nullptr;
    QGroupBox *rdoItemReturn = nullptr, *rdoReservePos = nullptr, *rdoCommaPos = nullptr, *rdoAndPos = nullptr,
              *rdoReserveTran = nullptr, *rdoItemTran = nullptr;
    QButtonGroup *grpItemReturn = nullptr, *grpReservePos = nullptr, *grpCommaPos = nullptr, *grpAndPos = nullptr,
                 *grpReserveTran = nullptr, *grpItemTran = nullptr;
    QPlainTextEdit *txtFormat = nullptr;
    // "キー操作"
    QLabel *lblShortCut = nullptr;
    QTreeWidget *lstShortCut = nullptr;
    // "外部出力"
    TkvStrEdit *txtExcelDir = nullptr, *txtFormMatrix = nullptr, *txtFormSQL = nullptr, *txtFileDir = nullptr;
    QPushButton *btnExcelDir = nullptr, *btnFormMatrix = nullptr, *btnFormSQL = nullptr, *btnFileDir = nullptr;
    QGroupBox *rdoExcel = nullptr, *rdoExcelTitle = nullptr, *rdoPasteColumn = nullptr, *rdoPasteTitle = nullptr;
    QButtonGroup *grpExcel = nullptr, *grpExcelTitle = nullptr, *grpPasteColumn = nullptr, *grpPasteTitle = nullptr;
    QCheckBox *chkExcelDialog = nullptr, *chkExcelRefresh = nullptr, *chkPasteDialog = nullptr;
    TkvNumEdit *txtMatrixRow = nullptr, *txtMatrixCol = nullptr, *txtSQLTop = nullptr;
    QComboBox *cmbSQLLeft = nullptr, *cmbEncoding = nullptr;
    // "詳細設定"
    TkvNumEdit *txtCrossLevel = nullptr, *txtDataGenCommit = nullptr;
    TkvStrEdit *txtTempDir = nullptr;
    QPushButton *btnTempDir = nullptr;
    QCheckBox *chkUseUpperName = nullptr, *chkCodeAssist = nullptr, *chkUpdateToCommit = nullptr;

    // Every control from the settings in memory (the dialog's opening).
    void LoadOption();
    // The checks of OK: false (with the message shown, the page and the edit focused) when an
    // entry is refused.
    bool CheckOption();
    // Every setting from the controls, the shortcuts onto the commands, and the open connection
    // windows and the date and time formats following them.
    void StoreOption();
    void btnOkClick();
    // The formatter's sample from the page's controls (the settings stay as they are).
    void FormatChange();
    void txtIndentChange();
    void chkFindClick();
    void chkBeforeSourceClick();
    void chkAfterSourceClick();
    // A key typed on the key tree's selected command; true when the key was the page's.
    bool lstShortCutKey(int Key, Qt::KeyboardModifiers Modifiers);
    // The formatter values the page's controls show.
    TFormatOption FormatFromControls() const;
    // The command item of the key tree for an action name; null when there is none.
    QTreeWidgetItem *ShortCutItem(const QString &ActionName) const;

    // Test seam: called in place of the modal run (the hook presses the buttons).
    static std::function<void(TfrmOption *)> &ExecHook();
    // The pickers the browse buttons open; replaced by tests. An empty answer is a cancel.
    static std::function<QString(const QString &Caption, const QString &Start)> &ChooseFolder();
    static std::function<QString(const QString &Start)> &ChooseFile();

    static QString SampleSQL();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QWidget *buildObjectPage();
    QWidget *buildDefinePage();
    QWidget *buildSQLPage();
    QWidget *buildDataPage();
    QWidget *buildFormatPage();
    QWidget *buildKeyPage();
    QWidget *buildOutputPage();
    QWidget *buildDetailPage();
    void loadShortCuts();
    void storeShortCuts();
    void applyToConnectionWindows();
    void browseFolder(TkvStrEdit *Edit, const QString &Caption);
    void browseFile(TkvStrEdit *Edit);
    bool refuse(QWidget *Page, const QString &Message, QWidget *Edit);

    int PreIndent = 0;
    int FOpenTreeSort = 0;
    QString FSampleSQL;
};

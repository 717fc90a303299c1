// The column settings panel of the test-data generator: the set types a column is offered, its
// NULL percentage and one page of parameters per kind of set type, shown from the column's
// record and stored back into it on every change.
#pragma once

#include "fdatagen_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QScrollBar;
class QStackedWidget;
class QTimeEdit;
class TfrmObject;
class TkvComboBox;
class TkvMemo;
class TkvNumEdit;
class TkvStrEdit;
class TkvStringGrid;

class TfraDataGenColumn : public QWidget {
    Q_OBJECT
public:
    explicit TfraDataGenColumn(QWidget *parent = nullptr);

    // The connection the link-table lists come from and the schema an empty link owner takes.
    void SetContext(TfrmObject *Owner, const QString &Schema);
    // The parent table's columns (the page of 親テーブル値) and the value templates' names.
    void SetMasterColumns(const QStringList &Columns);
    void SetTemplateNames(const QStringList &Names);

    // Selects a column (Index -1: none): offers its set types for the mode and shows its record.
    void SelectColumn(TGenTable *Table, int Index, bool MasterMode);
    int ColumnIndex() const { return FIndex; }

    // Fills the controls from the selected column's record; stores nothing meanwhile.
    void ShowColumnParams();
    // Stores the controls into the selected column's record, then tells OnStored.
    void StoreColumnParams();
    // After a record was stored: the window rewrites that column's list texts.
    std::function<void(int Index)> OnStored;

    // What the set-type combo offers now, in order.
    QStringList OfferedCaptions() const;

    // Controls.
    QLabel *lblSetType = nullptr, *lblNull = nullptr;
    TkvComboBox *cmbSetType = nullptr;
    TkvNumEdit *txtNull = nullptr;
    QScrollBar *updNull = nullptr; // the up-down beside the NULL percentage, 0 to 100
    QStackedWidget *pagSetType = nullptr;
    QWidget *tabNone = nullptr, *tabNumber = nullptr, *tabStr = nullptr, *tabDate = nullptr, *tabTime = nullptr,
            *tabDtTm = nullptr, *tabIn = nullptr, *tabVariable = nullptr, *tabTemplate = nullptr,
            *tabLinkColumn = nullptr, *tabMasterColumn = nullptr;
    // 乱数値 / 連番.
    QLabel *lblNumRange = nullptr, *lblMarume = nullptr;
    TkvNumEdit *txtNumFrom = nullptr, *txtNumTo = nullptr, *txtMarume = nullptr;
    QCheckBox *chkZeros = nullptr, *chkPrefix = nullptr;
    TkvStrEdit *txtPrefix = nullptr;
    // 乱数値(文字).
    TkvComboBox *cmbStrType = nullptr;
    QCheckBox *chkStrFull = nullptr;
    QLabel *lblStrDigit = nullptr;
    TkvNumEdit *txtStrDigit = nullptr;
    // Dates and times.
    QDateEdit *dtpFromDate = nullptr, *dtpToDate = nullptr, *dtpFromDt = nullptr, *dtpToDt = nullptr;
    QTimeEdit *dtpFromTime = nullptr, *dtpToTime = nullptr, *dtpFromTm = nullptr, *dtpToTm = nullptr;
    QLabel *lblToDate = nullptr, *lblToTime = nullptr, *lblToDtTm = nullptr;
    // 選択値, 固定値, テンプレート.
    TkvStringGrid *grdIn = nullptr;
    TkvMemo *txtVariable = nullptr;
    TkvComboBox *cmbTemplate1 = nullptr, *cmbTemplate2 = nullptr;
    TkvStrEdit *txtTemplateSep = nullptr;
    // リンクテーブル値, 親テーブル値.
    TkvComboBox *cmbLinkOwner = nullptr, *cmbLinkTable = nullptr, *cmbLinkColumn = nullptr;
    TkvComboBox *cmbColumn = nullptr;

    // Event handlers.
    void cmbSetTypeSelect();
    void txtNullChange();
    void updNullChanging();
    void OnChange();
    void cmbStrTypeSelect();
    void txtStrDigitChange();
    void grdInSetEditText(int ARow);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void buildControls();
    TColParams *record() const;
    bool columnIsText() const;
    void resetControls();
    void applyStrRules();
    void cmbLinkOwnerDropDown();
    void cmbLinkTableDropDown();
    void cmbLinkColumnDropDown();

    QPointer<TfrmObject> FOwner;
    QString FSchema;
    TGenTable *FTable = nullptr;
    int FIndex = -1;
    bool FMaster = false;
    bool FChanging = false;
};

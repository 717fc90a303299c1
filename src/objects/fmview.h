// The materialized-view window "MATERIALIZED VIEW - schema.name @ ...": the view window's
// columns, comments, source and (read-only) data, the storage parameters, and REFRESH. A change
// of the source text drops and creates the materialized view again in one transaction, with its
// indexes, privileges and comment.
#pragma once

#include "fview.h"

class TfraStorage;

void KvRegisterMViewWindow();

class TfrmMView : public TkvViewForm {
    Q_OBJECT
public:
    static TfrmMView *Open(TfrmObject *Owner, const TkvObjectRequest &Request);
    TfrmMView(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode = smShow);

    QAction *actSendCommand = nullptr; // "最新(&A)": REFRESH
    QWidget *tabStorage = nullptr;
    TfraStorage *fraStorage = nullptr;
    TkvQuery *qryIndex = nullptr;

    // The materialized view's indexes as last read: name and CREATE INDEX text.
    QList<QPair<QString, QString>> Indexes() const { return FIndexes; }
    bool HasUniqueIndex() const { return FHasUnique; }
    bool Populated() const { return FPopulated; }

    // The statements that re-create the materialized view from Text: the DROP, the text, and
    // what the text does not make again (indexes, privileges, comment). Lost receives what will
    // not come back.
    QStringList RecreateScript(const QString &Text, QStringList &Lost);
    // REFRESH after the question (WITH NO DATA, and CONCURRENTLY when a unique index allows it);
    // true when the statement ran.
    bool actSendCommandExecute();

protected:
    void ReadObject() override;
    void SaveControls() override;
    void FillChange(TkvViewChange &Change) override;
    void FillRecord(TkvViewRecord &Record) override;
    bool GetCompileScript(QStringList &Script, TkvCompileTarget &Target) override;
    bool DropAsksCascade() const override { return true; }
    void ChangedIsNew() override;
    void UpdateCommands() override;
    void PageShown(QWidget *Page) override;

private:
    QList<QPair<QString, QString>> FIndexes;
    QString FIndexTarget;
    bool FHasUnique = false;
    bool FPopulated = true;
};

// The sample viewer: a read-only text of a program unit or aggregate example beside the window
// that asked for it, staying on top of the other windows. Each requesting window owns at most one
// viewer. The text is the file "sample/<kind>.sql" of the data folder when the user keeps one
// there, else the one installed beside the program.
#pragma once

#include "kvforms.h"

#include <QPointer>

class QToolBar;
class TfrmSource;
class TkvMemo;

class TfrmSample : public TkvForm {
    Q_OBJECT
public:
    // The source window's sample command (codes 51 to 55).
    static int ShowWindow(TfrmSource *AOwner, int ObjectType);
    // The aggregate window's sample command: only the aggregate code (128) has a text. Slot is
    // the requesting window's own viewer field.
    static int ShowWindowAgr(QWidget *AOwner, QPointer<QWidget> &Slot, int ObjectType);

    // The sample file of a kind under the data folder ("sample/function.sql"); empty for a
    // kind without one.
    static QString SampleFileName(int ObjectType);
    // Where the sample of a kind is read from: the data folder's file, else the one beside the
    // program; empty when neither is there (or the kind has none).
    static QString SampleFilePath(int ObjectType);

    explicit TfrmSample(QWidget *AOwner);
    ~TfrmSample() override;

    QToolBar *tolCmd = nullptr;
    QAction *btnExit = nullptr; // "終了(&X)"
    TkvMemo *txtSample = nullptr;

    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

private:
    static int Show(QWidget *AOwner, QPointer<QWidget> &Slot, int ObjectType, const QString &FileName);
};

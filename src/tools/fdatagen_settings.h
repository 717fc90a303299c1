// The test-data generator's settings file per table (a KVDOC document of the kind "DATAGEN")
// and its value templates (".txt" files in the same folder).
#pragma once

#include "fdatagen_model.h"

#include <QString>
#include <QStringList>

// The settings file of a table name (without schema): the DATAGEN folder, the cleaned name and
// ".prm". Characters a file name cannot hold are dropped, and a name that would leave the folder
// ("..", "/") stays inside it.
QString GenSettingsPath(const QString &Table);
bool GenSettingsExist(const QString &Table);

// Writes the settings of a run and of every column. Raises std::runtime_error with a text for
// the user when the file cannot be written.
void SaveGenSettings(const QString &Table, const TGenRunSettings &Run, const QList<TColParams> &Columns);

// How reading went.
enum class TGenLoad {
    Loaded,  // applied
    Refused, // not a DATAGEN document of a version the program reads, or not well-formed:
             // what was applied before stays; no defaults are to be proposed
    NoFile
};
// Reads the file of Table into Run and the columns (matched by name; an element of a column
// that is gone is ignored, a column without an element keeps its settings).
TGenLoad LoadGenSettings(const QString &Table, TGenRunSettings &Run, QList<TColParams> &Columns);

// The names of the value templates (files "*.txt" of the DATAGEN folder, without ".txt"),
// sorted without regard to case.
QStringList GenTemplateNames();
// The lines of a template (empty when the name is empty or the file cannot be read); read in
// the program's text encoding.
QStringList LoadGenTemplate(const QString &Name);

// Precompiled header shared by the libraries and tests: the Qt headers almost every file includes.
#pragma once
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <memory>
#include <vector>
#include <string>
#include <functional>

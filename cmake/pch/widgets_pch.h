// The module headers plus the widget headers that nearly every file of a screen module
// includes.
#pragma once

#include "cmake/pch/module_pch.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>

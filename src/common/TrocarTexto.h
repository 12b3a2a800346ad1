#pragma once

#include <QString>

// Replaces every occurrence of `from` in `text` with `to`.
QString TrocarTexto(const QString& text, const QString& from, const QString& to);

/*
 * FXStyleSheet: the style rules that one layout element declares in its
 * `Style` children. The builder keeps one sheet per widget.
 */
#ifndef FXSTYLESHEET_H
#define FXSTYLESHEET_H

#include <fx.h>
#include <tinyxml2.h>

class FXStyleSheet {
public:
    FXStyleSheet();
    ~FXStyleSheet();

    FXStyleSheet(const FXStyleSheet&) = delete;
    FXStyleSheet& operator=(const FXStyleSheet&) = delete;

    /// Reads one `Style` element into the sheet; true when it accepted at
    /// least one rule.
    bool parse(const tinyxml2::XMLElement* style);
};

#endif

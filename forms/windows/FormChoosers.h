// The form chooser of printing ("ChooseFormatPrint"): the table's forms in the list
// "lfield" (rows "tForms", each name after its mark: item 1 of string list 19 for the
// table's first form reference, item 2 for its second, item 17 for both); on
// acceptance the form of the selected row becomes the table's first form reference
// (its input form). Both choosers show the selected form's picture in "preview".
//
// The table and form chooser ("ChooseTableForm"): a hierarchical list of every table not
// hidden, by name, each with its forms below it (with their marks); "cinput" and "coutput" show and set
// whether the selected form is the table's first or second form reference; "bChoose"
// opens the selected line's table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int16_t kFormMarksList = 19;

// The rows of the table's forms with their marks.
std::vector<std::string> FormChooserRows(int16_t table);

// True when a form was chosen.
bool ChooseFormForPrinting(int16_t table);

// A line of the table and form chooser: a table's line (form 0) or one of its forms.
struct TableFormLine {
    int16_t table = 0;
    int16_t form = 0;
    std::string text; // the flat row: a form's indented, after its mark
    std::string name;
    char mark = 0;    // the form's mark, 0 none
};
std::vector<TableFormLine> TableFormLines();

// Opens "ChooseTableForm"; on acceptance the selected line's table becomes current (with
// all its records selected first when selectAll and it has no selection yet). True when
// a line was chosen.
bool ChooseTableAndForms(bool selectAll);

// Rows dragged out of a list box into another window, and the form editor's way to
// take a choice list dragged out of the List Editor. Header only: the List Editor
// fills the first while the design editors run, the form editor the second; unset, a
// row stays in its list and no form takes a choice list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct ListDragServices {
    // A press held on a row (from 1) of the list box of that variable: true when the row
    // was dragged out of the list, which then takes no click of its own.
    std::function<bool(const std::string& list, int32_t row)> DragRowOut;
    // A choice list dragged while the button is held: the form editor under the mouse
    // follows it and takes the release. True when a form took it.
    std::function<bool(int16_t choiceList, bool exists)> DragChoiceListToForms;
};

inline ListDragServices& TheListDragServices()
{
    static ListDragServices services;
    return services;
}

// The comment robot: the automatic comment of a method (type 'CCHE', id the method id,
// in the design resource file), made when a method is saved while the preference
// "chk_MakeAutoComment" is on. Until the comment editor is built the robot makes no
// comment and the preference reads off.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct CommentRobotServices {
    // Whether automatic comments are made on saving.
    std::function<bool()> AutoCommentsOn = [] { return false; };
    // Stores the automatic comment of the method's text; true when it changed.
    std::function<bool(int16_t methodId, const std::u16string& text)> StoreAutoComment =
        [](int16_t, const std::u16string&) { return false; };
    // Every open comment editor of the comment reloads it.
    std::function<void(int16_t methodId)> ReloadCommentEditorsOf = [](int16_t) {};
};

inline CommentRobotServices& TheCommentRobot()
{
    static CommentRobotServices robot;
    return robot;
}

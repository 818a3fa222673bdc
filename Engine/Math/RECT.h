// RECT: an integer rectangle; right and bottom are exclusive.
#pragma once

struct RECT {
    int left;
    int top;
    int right;
    int bottom;
};

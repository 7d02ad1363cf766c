#pragma once

// Commands of the main window: the strip's buttons and the menu items.
enum {
    ID_MENU_HELP = 0,
    ID_MENU_ABOUT = 1,
    ID_MENU_EXIT = 2,
    ID_TOGGLE_ALL = 1000,
    ID_FIRST_TEMPLATE = 2000,  // checkbox of catalogue entry i: 2000 + i
    ID_CHOOSE_BACKGROUND = 10001,
    ID_CHOOSE_TEMPLATES = 10002,
    ID_CHOOSE_OUTPUT = 10003,
    ID_GO = 10004,
    ID_VIEW_RESULTS = 10005,
};

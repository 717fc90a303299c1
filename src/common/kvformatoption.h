// Settings of the SQL formatter (settings group "FORMAT"). Loaded and saved with the other
// settings records; read by FormatSQL.
#pragma once

struct TFormatOption {
    int Indent = 4;       // indentation width
    int ItemReturn = 0;   // 0 one item per line, 1 no line break between items
    int ReservePos = 0;   // 0 keywords right-aligned, 1 left-aligned
    int CommaPos = 0;     // 0 comma at the start of the line, 1 at the end
    int AndPos = 0;       // 0 AND or OR at the start of the line, 1 at the end
    int ReserveTrans = 0; // keywords: 0 upper case, 1 lower case, 2 unchanged
    int ItemTrans = 2;    // other items: 0 upper case, 1 lower case, 2 unchanged
};

// The host's integer dates: "Mmm dd yyyy", as compilers write __DATE__, becomes yyyymmdd.
#pragma once

/// yyyymmdd for text such as "Aug 30 2010" (the day may be space-padded); 0 if it is not such text.
[[nodiscard]] int DateCodeFromText(const char* text);

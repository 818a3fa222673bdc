// The console's language and its time and date notations, as start-up reads them.
#pragma once

enum ELanguageID : int {
    eLanguageEnglish = 0,
    eLanguageGerman = 1,
    eLanguageFrench = 2,
    eLanguageItalian = 3,
    eLanguageSpanish = 4,
};

enum ETimeNotation : int {
    eTimeNotation12Hour = 0,
    eTimeNotation24Hour = 1,
};

enum EDateNotation : int {
    eDateNotationMonthDayYear = 0,
    eDateNotationDayMonthYear = 1,
    eDateNotationYearMonthDay = 2,
};

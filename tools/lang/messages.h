// Every text the tools print, by id. Each language's table (messages_en.cpp,
// messages_ru.cpp) has one row per id; ids marked "counted" have plural forms.
#ifndef ORVEL_TOOLS_LANG_MESSAGES_H
#define ORVEL_TOOLS_LANG_MESSAGES_H

namespace lang {

// The value of an id is its row number: Entry uses it directly as the index into the table of
// either language. Adding, removing or moving an id therefore means the same change at the same
// place in both tables, or every message after it prints another's text. Ids get their values by
// position, so none should be given a number by hand. A text's arguments are matched by position
// too: {1} is the first one the caller passes, and both languages must give it the same meaning,
// though they may place it differently in the sentence.
enum class Msg {
    // orvel-host --help
    usageHead, usageUpload, usageUploadRange, usageScript, usagePing, usageCheck, usageScan,
    usageInfo, usageOptions, usageAddress, usagePort, usageTimeout, usageScales, usageLibrary,
    usageLog, usageLogFile, usageNoProgress, usageEncoding, usageJson, usageLocale, usageLang,
    usageVersion, usageExitCodes,
    // the command line
    argTextNotUtf8, argTextTooLong, argNotWholeInRange, optNeedsNumber, optTakesNoValue,
    optNeedsValue, optEncodingBad, optAddressBad, optLangBad, optUnknown, cmdTakesOneFile,
    cmdPingAtMostOne, cmdInfoNoArgs, cmdScanTakesRange, cmdUsage, cmdUnknown, didYouMeanCommand,
    optFirstAfterLast, cmdNeedsScale, optAddressOrScales, optScalesWithScaleCommand,
    optNoEffect, optForScaleCommands, cmdNoCall, argOf, argDateTimeBad,
    warnYear, warnTextLost, warnNumberRange, warnNumberTruncated,
    // the --scales file
    scalesNotDotted, scalesNotPort, scalesTwice, scalesNone,
    // input files
    fileCannotRead, filePathNotUtf8, fileNotText, readAsUtf8, readAsUtf8Forced, readAsCp1251,
    readAsCp1251Forced, readAsUtf16Bom, readAsUtf16NoBom, fileNotUtf8Script, fileStringNotUtf8,
    // the goods CSV
    csvNoClosingQuote, csvTextAfterQuote, csvControlAt, csvNulNote, csvEmptyNumber,
    csvOutOfRange, csvNotWhole, rangeFromTo, csvEmpty, csvUnknownColumn, csvColumnTwice,
    // The mark belongs to the id just before it: csvFieldCount is counted, csvTooMany is not. A
    // counted text needs Count; with Say it would print its first form and leave {n} in the text.
    csvNoColumn, csvFieldCount /* counted */, csvTooMany, csvField, csvFieldNotUtf8,
    csvNameControl, csvNameTooLong, csvNameLost, csvNameBegins, csvNameEnds, csvNameEmpty,
    csvDuplicate, moreErrors /* counted */, fileHeaderNoItems,
    // texts and names
    lostBecomes, lostBecomesLookAlike, codePageName, controlCharacter, lookAlike, lookAlikeLetter, scriptLatin, scriptCyrillic,
    // why a library cannot be loaded
    lcLibrary, lcProgram, lcMachine, lcEmpty, lcZip, lcText, lcNotLibrary, lcNoFolder, lcNoFile,
    lcNoFileMean, lcNeedsFile, lcNeedsVersion, lcNoSuchVersion, lcUpTo, lcAnd, lcNewer, lcNeedsImport,
    lcFolder, lcUnreadable, lcItIs, lcOtherOs, lcNotALibrary, lcBitness, lcOtherMachine,
    // the library and the component
    kindSent, kindConnection, kindReceived, kindError, kindMessage,
    result0, result1, result2, result3, result4, resultClosed, resultAdded,
    libCannotLoad, libNoExports, libNoClassName, libNameIt,
    compNoObject, compInitRefused, compMemRefused, compNoExtension, compArgCount /* counted */,
    compArgMissing, libNoMethod, libNoProperty, windowsError,
    infoProperties, infoRead, infoWrite, infoMethods, infoParams /* counted */, infoDefault,
    infoFunction, infoProcedure, infoLibrary, infoClassNames, infoExtension, infoVersion,
    // calls and results
    callDone, callProcRefused, callFuncRefused, callNoResult, callNoResultWhy,
    whyTableFull, whyUpload, whyText, whyName, whyBarcode,
    warningPrefix, stopped, seconds,
    // uploads
    tally, tallyClosed /* counted */, tallyItems, progress, progressScales, uploadPlan, uploadFrames /* counted */,
    // uploadToScales ends the plan line, only when there are several scales, with their number at
    // {n}. These three texts are joined with nothing between them, so any space or punctuation
    // must be in the texts. uploadFrameMost takes the most records a frame holds as {1};
    // uploadAddItemFailed takes the file and line, joined by a colon, as {1} and the result shown
    // as {2}.
    uploadToScales /* counted */, uploadFrameMost, uploadFirstBeyond, uploadAddItemFailed,
    // uploadNotFilled has no arguments and is kept as the job's result text, so it is in the
    // language current when the filling failed.
    uploadNotFilled, uploadInterrupted, nextResume, nextResumePieces, nextResumeAfterLast, nextSmallerBatch, nextLongerTimeout,
    nextNetwork, nextNameFix,
    // ping and the answer
    pingAnswered, pingAnsweredBytes /* counted */, pingTryTicker, pingReplacesTicker,
    pingNoConnection, pingBroke, pingNoAnswer, closedNoAnswer, answerBytes, answerNotScale,
    answerNotScaleText, answerLooksScale, answerAskedAgain, answerTooLong, answerNone,
    answerCouldNotAsk, answerMoreBytes /* counted */, socketError,
    // why a connection failed
    probeRefused, probeRefusedAdvice, probeTimedOut, probeTimedOutAdvice, probeNoRoute,
    probeNoRouteAdvice, probeNotOwnNetwork, probeOwnNetworks, probeNoNetworks, probeAcceptsNow,
    probeFailed,
    // scan
    scanRangeBad, scanRangeTooBig, scanTrying /* counted */, scanAccepts, scanFound /* counted */,
    scanNone, scanNext,
    // the log file
    logCannotOpen, logStarted, logCommandLine, logCall, logMessage, logAnswer, logResult, logLibrary,
    // script mode
    scriptKept, scriptRefusedProp, scriptSet, scriptGetFailed, scriptGetOfFailed,
    scriptStoppedAt, scriptRefusedAt, scriptLineResult, scriptCreated, scriptAttached,
    scriptAllAcknowledged, didYouMean, scriptNoProperty, scriptCannotRead, scriptEnumOnlyAttach,
    scriptIsMethod, scriptReadOnly, scriptAddressNotDotted, scriptNoMethod, scriptIsProperty,
    scriptProcedureValue, scriptNewNeeds, scriptClassOffered, scriptNamesUnchecked,
    // script syntax
    synNoClosingQuote, synDateNoClosingQuote, synControl, synRunsOnly, synExpectedSemicolon,
    synSemicolonAfter, synExpected, synFoundEnd, synFound, synHoldsValue, synNotComponent,
    synIsComponent, synDirective, synBelongs, synConstructNoEnd, synConstructNoEndInner,
    synVariableAfterVar, synSemicolonAfterVar, synStatement, synMemberAfterDot,
    synExpectedAssignOrCall, synTakesOneValue, synUnknownProcedure, synExpectedAssignAny,
    synParenAfterNew, synClassText, synArgList, synNumberAfterSign, synNot32,
    synNotDate, synValue, synParenAfter, synDateText, synDateCount, synDateWhole, synDateReal,
    synNameAfterDot, synResultInExpression, synFormatArgs, synStringArgs, synComponentAsValue,
    synNoValueYet, evalCannotAdd,
    // check and summaries
    checkSummary, checkItems /* counted */, checkStatements /* counted */,
    // Count puts in a single number at {n}, so errors and warnings, which have separate numbers,
    // need separate ids and separate calls.
    checkErrors /* counted */, checkWarnings /* counted */, moreWarnings /* counted */,
    summary, summaryDone,
    // the component's messages explained
    explainSocket, explainConnect, explainEvent, explainSend, explainWait, explainSendTimeout,
    explainSendOperation, explainWrote, explainRecv, explainRecvTimeout, explainRecvOperation,
    explainRead, explainPeerClosed, explainAnswersInPieces, explainBarCode, explainBadBatch, explainNotANumber,
    socketError10013, socketError10024, socketError10051, socketError10053, socketError10054, socketError10058, socketError10060, socketError10065,
    pingTickerText,
    // orvel-vscale
    vsUsage, vsProblem, vsUnknownOption, vsMissingValue, vsBadValue, vsStateFile,
    vsNotIPv4, vsNotLoopback, vsStoppedSummary /* counted */, vsFramesBad /* counted */,
    vsCannotListen, vsNoSocket, vsNoStateFileGiven, vsCannotStart,
    // system errors (system_error.cpp)
    sysNoFile, sysAccessDenied, sysIsFolder, sysDiskFull, sysAddressInUse, sysAddressNotHere,
    sysRefused, sysUnreachable, sysReset, sysTimedOut, sysErrorNumbered, sysErrorOther,
    // the help's placeholders (placeholders.cpp)
    phFile, phPath, phRange, phItem, phNumber, phValue, phWeight, phName, phText, phWhen, phTime,
    phAddress, phMs, phMode, phKey,
    // units and counted nouns
    milliseconds, characters /* counted */, bytes /* counted */, items /* counted */,
    // verdicts and the advice that follows from them
    answerNak, answerErrorText, closedEachConnection, nextOneFramePerConnection,
    nextScaleTakesOneFrame, nextNotAScale, interruptedResume, resultForeign, resultRefused,
    usageOutputEncoding, optOutputEncodingBad,

    // Must stay last, with new ids put before it: lang.cpp takes its value as the table size, and
    // Entry gives null from here on, which Say and Count turn into an empty text.
    count_  // the number of ids
};

}  // namespace lang

#endif

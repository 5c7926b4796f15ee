// SPDX-License-Identifier: MIT
#include "commandcatalogue.h"

#include "pages/commandpage.h"
#include "zelm_blancking.h"
#include "zelm_connect.h"
#include "zelm_disconnect.h"
#include "zelm_getapiversion.h"
#include "zelm_geterrorstring.h"
#include "zelm_getromversion.h"
#include "zelm_getserialno.h"
#include "zelm_misc.h"
#include "zelm_printchequeheader.h"
#include "zelm_printtext.h"
#include "zelm_relog.h"

#include <QWidget>

// A function-local static, built once on the first call and kept until program end, so references
// into it stay valid.
const QList<CommandEntry> &commandCatalogue() {
    // Each element comes from an entry function; moving one also moves its place in
    // catalogueCommands.
    static const QList<CommandEntry> catalogue = {
        connectEntry(),
        disconnectEntry(),
        setAvtPasswordEntry(),
        getErrorStringEntry(),
        getAPIVersionEntry(),
        getROMVersionEntry(),
        printTextEntry(),
        printTextBufferEntry(),
        changeAdmPasswordEntry(),
        loginEntry(),
        blankingEntry(),
        printChequeHeaderEntry(),
        inputChequeBodyEntry(),
        repeatWareEntry(),
        closeChequeEntry(),
        cancellationEntry(),
        actirovanieEntry(),
        cutChequeEntry(),
        getCashEntry(),
        isFiskEntry(),
        isSmenaOpenEntry(),
        getSerialNoEntry(),
        testFREntry(),
        isAliveEntry(),
        getPrnStatusEntry(),
        getLastINNEntry(),
        getRegDataEntry(),
        getDateTimeEntry(),
        setDateTimeEntry(),
        setOperationEntry(),
        getOperationEntry(),
        setTaxEntry(),
        getTaxEntry(),
        getResultEntry(),
        setFactoryNameEntry(),
        getFactoryNameEntry(),
        getNumSmenEntry(),
        getStartSmenaDateEntry(),
        getDocStatusEntry(),
        changeKassEntry(),
        eRepNumSmenEntry(),
        eRepDateSmenEntry(),
        eRepResultSmenEntry(),
        eRepResultActEntry(),
        eRepDocKPKEntry(),
        eRepTapeEntry(),
        requestLastAnswerEntry(),
        printBarCodeEntry(),
    };
    return catalogue;
}

// Builds one maker per catalogue entry, in catalogue order; no page is looked up until a maker
// runs.
QList<CommandContainer::Maker> catalogueCommands() {
    QList<CommandContainer::Maker> makers;
    for (const CommandEntry &entry : commandCatalogue())
        makers << [&entry](QWidget *form) { return entry.make(entry, form->findChild<CommandPage *>(entry.pageName)); };
    return makers;
}

// SPDX-License-Identifier: MIT
// The status codes with their names and messages, in the order the driver
// has always listed them: 126 first, then 0 and the rest ascending, 255
// before 254. The row of 254 closes the table and speaks for every code
// without a row. The names are those of the public header's ZELM_STATUS_
// constants, without the prefix; a test holds the two together.
#include "cp1251.h"
#include "status_codes.h"

#include <array>
#include <string>

namespace zelm {
namespace {

constexpr StatusRow kStatusTable[] = {
    {126, "SHORT_ANSWER", "Короткий пакет"},
    {0, "OK", "Нет ошибок"},
    {127, "ANSWER_CRC_ERROR", "Ошибка КС при приеме данных"},
    {128, "REQUEST_CRC_ERROR", "Ошибка КС при передаче данных"},
    {129, "SHIFT_CLOSE_NEEDED", "Необходимо сделать ГАШЕНИЕ"},
    {131, "PAYMENT_MISMATCH", "Внесённых денег недостаточно или избыток"},
    {132, "PRINTER_NOT_READY", "Принтер не готов"},
    {133, "NO_PAPER", "Отсутствует бумага"},
    {134, "REGISTER_OFF", "ФР не включен"},
    {135, "WRONG_PASSWORD", "Пароль неверен"},
    {136, "WRONG_DATE_TIME", "Неверная дата или время"},
    {137, "INVALID_CHARACTER", "Недопустимый символ"},
    {139, "FISCAL_MEMORY_WRITE_ERROR", "Ошибка записи в ФП"},
    {140, "FISCAL_MEMORY_FULL", "ФП заполнена"},
    {141, "MAIN_STORE_CRC_ERROR", "Ошибка КС в основном накопителе"},
    {142, "EEPROM_CRC_ERROR", "Ошибка КС в EEPROM"},
    {143, "PROGRAM_DATA_MISMATCH", "Несоответствие данных в памяти программ и блоке данных от компьютера"},
    {145, "BLOCKED_BY_INSPECTOR_PASSWORD", "ФР заблокирован неверным паролем фининспектора"},
    {146, "BLOCKED_BY_RECEIPT_FORMAT", "ФР заблокирован неверным форматом чека"},
    {147, "FIVE_REGISTRATIONS_DONE", "Сделано 5 регистраций"},
    {148, "FORBIDDEN_COMMAND", "Запрещенная команда"},
    {150, "EEPROM_WRITE_ERROR", "Ошибка записи в EEPROM"},
    {151, "TIMER_ERROR", "Ошибка таймера"},
    {152, "SPI_FAULT", "Не исправен SPI (интерфейс между контроллером и flash)"},
    {153, "JOURNAL_TIMEOUT", "Таймаут от ЭКЛЗ"},
    {157, "MONEY_REGISTER_OVERFLOW", "Переполнение денежных регистров"},
    {158, "NOT_ENOUGH_CASH", "Недостаточно денег в кассе"},
    {160, "BLOCKED_BY_FORBIDDEN_ACTIONS", "ФР заблокирован запрещеными действиями"},
    {161, "ADDRESS_ERROR", "Ошибка адреса в параметре команды"},
    {162, "FISCAL_MEMORY_READ_ERROR", "Ошибка чтения ФП"},
    {163, "REGISTER_BUSY", "ФР занят выполнением команды"},
    {164, "NOT_FISCAL", "Нефискальный режим"},
    {165, "REREGISTRATION_NEEDED", "Необходима перерегистрация"},
    {166, "JOURNAL_ERROR", "Ошибка ЭКЛЗ"},
    {167, "JOURNAL_ACTIVATED", "ЭКЛЗ активизирована"},
    {168, "JOURNAL_SHIFT_MISMATCH", "Номера смен не совпадают в ЭКЛЗ"},
    {169, "FLASH_ERROR", "Общая ошибка Flash"},
    {170, "BLOCKED_BY_TIMER_FAILURE", "ФР блокирован. Сбой Таймера"},
    {171, "CONTROLLER_EEPROM_ERROR", "Ошибка EEPROM контроллера"},
    {172, "BATTERY_REPLACE", "Необходимо заменить батарею"},
    {201, "NOT_CONNECTED", "Отсутствует связь с ФР по данному COM-порту"},
    {203, "NO_SERIAL_NUMBER", "Заводской номер отсутствует"},
    {204, "RECEIPT_NOT_OPEN", "Чек не открыт"},
    {237, "BUFFER_TOO_SMALL", "Буфер слишком мал"},
    {238, "WRONG_RECEIPT_NUMBER", "Неверный номер чека"},
    {239, "NO_SUCH_TAX", "Данный налог отсутствует"},
    {240, "DATE_CHANGE_TOO_LARGE", "Дата изменяется более чем на 1 день"},
    {241, "NO_SUCH_OPERATION", "Данная операция отсутствует"},
    {242, "NO_DATA", "Нет данных"},
    {243, "BAD_PARAMETER", "Неверное значение параметра"},
    {244, "BAD_TEXT_LENGTH", "Строка невернай длины"},
    {245, "MISSING_TEXT", "Отсутствует обязятельный параметр"},
    {249, "UNKNOWN_COMMAND", "Неизвестная команда"},
    {250, "LINK_DEAD", "Нет связи с ФР"},
    {252, "BAD_PORT_NUMBER", "Неверный номер порта"},
    {253, "ALREADY_CONNECTED", "Уже есть соединение"},
    {255, "EXTRA_BYTE", "Принят лишний байт"},
    {254, "UNKNOWN_ERROR", "Неизвестная ошибка"},
};

// Every code's name, settled at compile time: nothing to build or lock on
// first use, so another library may ask from any thread at any moment.
constexpr std::array<std::string_view, 256> kNamesByCode = [] {
    std::array<std::string_view, 256> byCode;
    byCode.fill(std::end(kStatusTable)[-1].name);
    for (const StatusRow &row : kStatusTable) byCode[row.code] = row.name;
    return byCode;
}();

// Every code's message in Windows-1251, built once on first use.
const std::array<std::string, 256> &messagesByCode() {
    static const std::array<std::string, 256> messages = [] {
        std::array<std::string, 256> byCode;
        const std::string unknown = utf8ToCp1251(std::end(kStatusTable)[-1].message);
        byCode.fill(unknown);
        for (const StatusRow &row : kStatusTable) byCode[row.code] = utf8ToCp1251(row.message);
        return byCode;
    }();
    return messages;
}

} // namespace

std::span<const StatusRow> statusTable() { return kStatusTable; }

std::string_view statusMessage(Status code) { return messagesByCode()[code]; }

std::string_view statusName(Status code) { return kNamesByCode[code]; }

} // namespace zelm

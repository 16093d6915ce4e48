// The bars reader's types and functions as qxcalc uses them.
#pragma once

#include "reader/bars_csv.h"
#include "reader/dates.h"

namespace qxcalc {

using qxreader::Bars;
using qxreader::ColumnChoice;
using qxreader::ColumnsWanted;
using qxreader::date_forms;
using qxreader::date_key;
using qxreader::DateForm;
using qxreader::DateKey;
using qxreader::days_from_civil;
using qxreader::Missing;
using qxreader::missing_values_warning;
using qxreader::named_date_form;
using qxreader::Need;
using qxreader::read_bars;
using qxreader::ReadError;
using qxreader::ReadResult;
using qxreader::separator_of;

}  // namespace qxcalc

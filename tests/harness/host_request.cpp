/*
 * Turns the description of a request into memory laid out for one call, and tells afterwards
 * whether the call changed its inputs. HostLayout copies each part of a HostRequest into a
 * HostBuffer of its own, then writes a CalcRequest whose pointers lead into those copies. The
 * inputs must be in place before make_record, which takes their addresses and ends with a snapshot
 * of their bytes. Inputs are held through shared pointers, so that several layouts can use one
 * copy, while the record and the result belong to one layout.
 */
#include "tests/harness/host_request.h"

namespace qxtest {
namespace {

std::shared_ptr<const HostBuffer> buffer_of(const void* data,
                                            std::size_t size) {
  return std::make_shared<const HostBuffer>(data, size);
}

void append(std::vector<unsigned char>& bytes, const HostBuffer* buffer) {
  // An absent parameter or extended record comes as null and adds nothing.
  if (buffer == nullptr || buffer->size() == 0) return;
  const auto* p = static_cast<const unsigned char*>(buffer->data());
  bytes.insert(bytes.end(), p, p + buffer->size());
}

}  // namespace

BarRecord junk_bar() {
  BarRecord bar;
  std::memset(&bar, kJunk, sizeof bar);
  bar.high = bar.low = bar.close = bar.volume = 0.0f;
  return bar;
}

CalcRequest host_record(const RecordFields& fields) {
  CalcRequest r;
  // The fill comes first, so that a field left out below would keep junk and not a plausible zero.
  std::memset(&r, kJunk, sizeof r);
  r.barCount = fields.bar_count;
  r.bars = fields.bars;
  r.extData = fields.ext;
  r.param1Start = fields.param1_start;
  r.param1 = fields.params[0];
  r.param2 = fields.params[1];
  r.param3 = fields.params[2];
  r.param4 = fields.params[3];
  r.result = fields.result;
  r.dataKind = fields.data_kind;
  return r;
}

HostRequest::HostRequest(int count)
    : bars(static_cast<std::size_t>(count), junk_bar()),
      result(static_cast<std::size_t>(count)) {
  std::memset(&ext, kJunk, sizeof ext);
  ext.extValue1 = 0.0f;
  ext.extValue2 = 0.0f;
  // Position 3 gets the bits 0x7FA50003. The low 16 bits of i are used, so the patterns repeat
  // from position 65536 on.
  for (int i = 0; i < count; ++i)
    result[static_cast<std::size_t>(i)] = std::bit_cast<float>(sentinel(i));
}

HostRequest::HostRequest(std::vector<BarRecord> given,
                         const std::vector<float>& numbers)
    : HostRequest(static_cast<int>(given.size())) {
  // The delegated constructor has already sized result from given, so the bars can be moved now.
  bars = std::move(given);
  for (std::size_t k = 0; k < numbers.size() && k < 4; ++k)
    params[k] = std::vector<float>{numbers[k]};
}

HostLayout::HostLayout(const HostRequest& request) {
  bars_ =
      buffer_of(request.bars.data(), request.bars.size() * sizeof(BarRecord));
  if (request.ext_present) ext_ = buffer_of(&request.ext, sizeof request.ext);
  for (std::size_t k = 0; k < 4; ++k)
    if (request.params[k])
      params_[k] = buffer_of(request.params[k]->data(),
                             request.params[k]->size() * sizeof(float));
  make_record(request);
}

// Takes from `request` the result, the counts, param1_start and data_kind; its bars, parameters
// and extended data are ignored in favour of this layout's.
HostLayout HostLayout::sharing_inputs(const HostRequest& request) const {
  HostLayout copy;
  copy.bars_ = bars_;
  copy.ext_ = ext_;
  copy.params_ = params_;
  copy.make_record(request);
  return copy;
}

void HostLayout::make_record(const HostRequest& request) {
  result_ =
      HostBuffer(request.result.data(), request.result.size() * sizeof(float));
  RecordFields fields;
  fields.bar_count = request.declared_count
                         ? *request.declared_count
                         : static_cast<int32_t>(request.result.size());
  fields.bars = static_cast<const BarRecord*>(bars_->data());
  fields.ext = ext_ ? static_cast<const ExtRecord*>(ext_->data()) : nullptr;
  fields.param1_start = request.param1_start;
  for (std::size_t k = 0; k < 4; ++k)
    if (params_[k])
      fields.params[k] = static_cast<const float*>(params_[k]->data());
  fields.result = static_cast<float*>(result_.data());
  fields.data_kind = request.data_kind;
  const CalcRequest record = host_record(fields);
  record_ = HostBuffer(&record, sizeof record);
  // Must stay last: the snapshot includes the record's own bytes.
  inputs_before_ = input_bytes();
}

const CalcRequest* HostLayout::record() const {
  return static_cast<const CalcRequest*>(record_.data());
}

std::vector<float> HostLayout::result() const {
  std::vector<float> out(result_.size() / sizeof(float));
  // An empty result has a null data(), which memcpy must not be given.
  if (!out.empty()) std::memcpy(out.data(), result_.data(), result_.size());
  return out;
}

std::vector<unsigned char> HostLayout::input_bytes() const {
  std::vector<unsigned char> bytes;
  append(bytes, &record_);
  append(bytes, bars_.get());
  append(bytes, ext_.get());
  for (const auto& p : params_) append(bytes, p.get());
  return bytes;
}

bool HostLayout::inputs_unchanged() const {
  return input_bytes() == inputs_before_;
}

}  // namespace qxtest

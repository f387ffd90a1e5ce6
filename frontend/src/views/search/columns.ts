import type { Candidate } from '../../backend';
import type { Translate } from '../../i18n';
import type { Extractors } from '../../components/sortRows';
import { effectiveAge, fullName, genderLabelKey, statusLabelKey } from '../../components/status';

export function searchExtractors(t: Translate): Extractors<Candidate> {
  return {
    name: (c) => fullName(c),
    gender: (c) => t(genderLabelKey(c.gender)),
    age: (c) => effectiveAge(c),
    city: (c) => c.city,
    edah: (c) => c.community,
    kehillah: (c) => c.kehillah,
    phone: (c) => c.phone,
    status: (c) => t(statusLabelKey(c.status)),
  };
}

import type { Candidate } from '../../backend';

export function newCandidate(): Candidate {
  return {
    id: 0,
    firstName: '',
    lastName: '',
    nickname: '',
    gender: 'male',
    birthDate: '',
    phone: '',
    phone2: '',
    email: '',
    city: '',
    address: '',
    community: '',
    kehillah: '',
    religiosity: '',
    style: '',
    school: '',
    education: '',
    occupation: '',
    workplace: '',
    fatherName: '',
    motherName: '',
    siblingsCount: 0,
    familyBackground: '',
    parentsCity: '',
    heightCm: 0,
    appearance: '',
    hobbies: '',
    personality: '',
    health: '',
    wantAgeMin: 0,
    wantAgeMax: 0,
    wantCommunity: '',
    wantKehillah: '',
    wantEducation: '',
    wantOccupation: '',
    wantNotes: '',
    status: 'active',
    shadchanNotes: '',
    privateNotes: '',
    references: [],
  };
}

/** The editor works on its own deep copy so that an abandoned edit never touches the open card. */
export function editableCopy(c: Candidate): Candidate {
  const copy = structuredClone(c);
  if (!Array.isArray(copy.references)) copy.references = [];
  return copy;
}

/** An emptied number input travels as null, which the backend stores as 0. */
export function numberFromInput(text: string): number | null {
  if (text.trim() === '') return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Check, ImagePlus, LoaderCircle, Plus, Save, Snowflake, Sun, Trash2, TriangleAlert, X } from 'lucide-react';
import { errorText, type Candidate, type Duplicate, type FieldOptions, type Photo, type Reference } from '../../backend';
import type { Translate } from '../../i18n';
import { AsyncButton } from '../../components/AsyncButton';
import { BackendText } from '../../components/BackendText';
import { SaveErrors } from '../../components/SaveErrors';
import { DateInput } from '../../components/DateInput';
import { OptionLists } from '../../components/OptionLists';
import { PhotoImg } from '../../components/PhotoImg';
import { PhotoLightbox } from '../../components/PhotoLightbox';
import { TagInput } from '../../components/TagInput';
import { fullName } from '../../components/status';
import { numberFromInput } from './newCandidate';
import type { Upload } from '../card/useCard';
import { textDir } from '../../components/textDir';
import { fill, k } from '../../i18n';

interface Props {
  t: Translate;
  card: Candidate;
  fieldOptions: FieldOptions;
  onChange: (card: Candidate) => void;
  onSave: (card: Candidate) => Promise<void>;
  onCancel: () => void;
  onFreeze: (id: number) => Promise<void> | void;
  onUnfreeze: (id: number) => Promise<void> | void;
  onAddPhotos: (id: number, files: File[]) => Promise<void> | void;
  /** The files of the last batch still to report: waiting, on their way, or refused. */
  uploads?: Upload[];
  onDeletePhoto: (id: number, photo: Photo) => Promise<void> | void;
  onDelete: (id: number) => Promise<void> | void;
  hebrewFromDate: (date: string) => Promise<string>;
  findDuplicates: (card: Candidate) => Promise<Duplicate[] | null>;
  onOpenCard: (id: number) => void;
  /** Fields holding typed text that cannot be stored yet; Save waits until there are none. */
  invalidFields: string[];
  onValidity: (field: string, invalid: boolean) => void;
  /** Fields changed elsewhere since the card was opened, marked after a refused save. */
  changedElsewhere?: string[];
}

const DUPLICATE_REASONS: Record<string, string> = {
  phone: 'Same phone',
  email: 'Same email',
  name_birth: 'Same name and birth date',
  name: 'Same name',
};

/** How long typing must pause before the editor asks whether the person is already on file. */
export const DUPLICATE_CHECK_DELAY_MS = 400;

type TextKey = {
  [K in keyof Candidate]-?: Candidate[K] extends string ? K : never;
}[keyof Candidate];
type NumberKey = 'siblingsCount' | 'heightCm' | 'wantAgeMin' | 'wantAgeMax';

export function CardEditor(props: Props) {
  const { t, card, fieldOptions, onChange, onSave, onCancel } = props;
  const [hebrewDate, setHebrewDate] = useState('');
  const [saveError, setSaveError] = useState('');
  // After a refused save every field with a problem shows it, not only those already left.
  const [showInvalid, setShowInvalid] = useState(false);
  const [photoIndex, setPhotoIndex] = useState(-1);
  const saved = card.id !== 0;
  const birthDate = card.birthDate ?? '';
  const marked = new Set(props.changedElsewhere ?? []);
  // Each field's label by its key, to name the marked fields above the form.
  const labels = useRef<Record<string, string>>({});
  const label = (key: string, text: string) => {
    labels.current[key] = t(text);
    return t(text);
  };
  const markedLabels = [...marked].map((key) => labels.current[key] ?? key);

  useEffect(() => {
    if (birthDate === '') {
      setHebrewDate('');
      return;
    }
    let current = true;
    props
      .hebrewFromDate(birthDate)
      .then((label) => current && setHebrewDate(label ?? ''))
      .catch(() => current && setHebrewDate(''));
    return () => {
      current = false;
    };
    // The label depends on the date only; the callback identity is irrelevant.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [birthDate]);

  const duplicates = usePossibleDuplicates(card, props.findDuplicates);

  const setText = (key: TextKey, value: string) => onChange({ ...card, [key]: value });
  const setNumber = (key: NumberKey, text: string) => onChange({ ...card, [key]: numberFromInput(text) });
  const refs: Reference[] = card.references ?? [];
  const setRefs = (next: Reference[]) => onChange({ ...card, references: next });

  const save = async () => {
    setSaveError('');
    if (props.invalidFields.length > 0) {
      setShowInvalid(true);
      document.querySelector<HTMLInputElement>(`.card-editor [name="${props.invalidFields[0]}"]`)?.focus();
      return;
    }
    try {
      await onSave(card);
    } catch (err) {
      setSaveError(errorText(err));
    }
  };

  const text = (key: TextKey, text: string, opts: { list?: string; placeholder?: string; ltr?: boolean; wide?: boolean } = {}) => (
    <Field label={label(key, text)} wide={opts.wide} changed={marked.has(key)}>
      <input
        name={key}
        value={(card[key] as string | undefined) ?? ''}
        list={opts.list}
        placeholder={opts.placeholder ? t(opts.placeholder) : undefined}
        dir={opts.ltr ? 'ltr' : textDir(card[key] as string | undefined)}
        onChange={(e) => setText(key, e.target.value)}
      />
    </Field>
  );
  const area = (key: TextKey, text: string, opts: { wide?: boolean; full?: boolean; hint?: string } = {}) => (
    <Field
      label={label(key, text)}
      wide={opts.wide}
      full={opts.full}
      hint={opts.hint ? t(opts.hint) : undefined}
      changed={marked.has(key)}
    >
      <textarea
        name={key}
        dir={textDir(card[key] as string | undefined)}
        rows={3}
        value={(card[key] as string | undefined) ?? ''}
        onChange={(e) => setText(key, e.target.value)}
      />
    </Field>
  );
  const num = (key: NumberKey, text: string) => (
    <Field label={label(key, text)} changed={marked.has(key)}>
      <input
        type="number"
        name={key}
        value={card[key] ? String(card[key]) : ''}
        onChange={(e) => setNumber(key, e.target.value)}
      />
    </Field>
  );
  const tags = (key: TextKey, text: string, list: string, placeholder: string, hint?: string) => (
    <Field label={label(key, text)} group changed={marked.has(key)}>
      <TagInput
        value={(card[key] as string | undefined) ?? ''}
        onChange={(v) => setText(key, v)}
        listId={list}
        label={t(text)}
        placeholder={t(placeholder)}
        hint={hint ? t(hint) : undefined}
        removeLabel={t('Remove tag')}
      />
    </Field>
  );

  const photos = card.photos ?? [];
  const busyUploading = (props.uploads ?? []).some((u) => u.state === 'waiting' || u.state === 'sending');

  return (
    <div className="view card-editor">
      <OptionLists prefix="card" options={fieldOptions} />
      <div className="view-header sticky-actions">
        <h1>{saved ? t('Edit card') : t('New card')}</h1>
        <div className="actions">
          {saved ? (
            <AsyncButton className="btn danger" icon={<Trash2 size={16} />} onRun={() => props.onDelete(card.id)}>
              {t('Delete card')}
            </AsyncButton>
          ) : null}
          {saved && card.status !== 'frozen' ? (
            <AsyncButton className="btn" icon={<Snowflake size={16} />} onRun={() => props.onFreeze(card.id)}>
              {t('Freeze')}
            </AsyncButton>
          ) : null}
          {saved && card.status === 'frozen' ? (
            <AsyncButton className="btn" icon={<Sun size={16} />} onRun={() => props.onUnfreeze(card.id)}>
              {t('Unfreeze')}
            </AsyncButton>
          ) : null}
          <button type="button" className="btn" onClick={onCancel}>
            {t('Cancel')}
          </button>
          <AsyncButton className="btn primary" icon={<Save size={16} />} onRun={save}>
            {t('Save')}
          </AsyncButton>
        </div>
        <SaveErrors t={t} invalid={showInvalid && props.invalidFields.length > 0} error={saveError} />
        {marked.size > 0 ? (
          <div className="changed-elsewhere-note" role="status">
            {fill(t('card.changed_elsewhere_fields'), { fields: markedLabels.join(', ') })}
          </div>
        ) : null}
      </div>
      {duplicates.length > 0 ? (
        <div className="duplicate-warning" role="status">
          <strong>{t('Possible duplicate')}:</strong>
          <ul>
            {duplicates.map((d) => (
              <li key={d.candidate.id}>
                <button type="button" className="link" onClick={() => props.onOpenCard(d.candidate.id)}>
                  {fullName(d.candidate)}
                </button>{' '}
                <span className="muted">({d.reasons.map((r) => t(DUPLICATE_REASONS[r] ?? r)).join(', ')})</span>
              </li>
            ))}
          </ul>
        </div>
      ) : null}

      <div className="sections">
        <Section title={t('Identity')}>
          {text('firstName', k('First name'))}
          {text('lastName', k('Last name'))}
          {text('nickname', k('Nickname'))}
          <Field label={label('gender', 'Gender')} changed={marked.has('gender')}>
            <select name="gender" value={card.gender} onChange={(e) => setText('gender', e.target.value)}>
              <option value="male">{t('Male')}</option>
              <option value="female">{t('Female')}</option>
            </select>
          </Field>
          <Field label={label('birthDate', 'Birth date')} changed={marked.has('birthDate')}>
            <DateInput
              name="birthDate"
              value={birthDate}
              placeholder={t('Date format')}
              invalidText={fill(t('field.invalid_date'), { format: t('Date format') })}
              onValidity={props.onValidity}
              showInvalid={showInvalid}
              onChange={(iso) => setText('birthDate', iso)}
            />
          </Field>
          <Field label={t('Hebrew date')}>
            <div className="readonly" data-testid="hebrew-date">
              {hebrewDate || '—'}
            </div>
          </Field>
        </Section>

        <Section title={t('Contact')}>
          {text('phone', k('Phone'), { ltr: true })}
          {text('phone2', k('Phone 2'), { ltr: true })}
          {text('email', k('Email'), { ltr: true })}
          {text('city', k('City'), { list: 'card-city' })}
          {text('address', k('Address'), { wide: true })}
        </Section>

        <Section title={t('Background')}>
          {tags('community', k('Edah'), 'card-edah', k('Edah placeholder'), k('Edah hint'))}
          {tags('kehillah', k('Kehillah'), 'card-kehillah', k('Kehillah placeholder'), k('Tags hint'))}
          {text('religiosity', k('Religiosity'), { list: 'card-religiosity' })}
          {text('style', k('Style'), { list: 'card-style', placeholder: k('Style placeholder') })}
          {text('school', k('School'), { list: 'card-school' })}
          {text('education', k('Education'), { list: 'card-education' })}
          {text('occupation', k('Occupation'), { list: 'card-occupation' })}
          {text('workplace', k('Workplace'), { wide: true })}
        </Section>

        <Section title={t('Family')}>
          {text('fatherName', k('Father'))}
          {text('motherName', k('Mother'))}
          {num('siblingsCount', k('Siblings'))}
          {text('parentsCity', k('Parents city'), { list: 'card-city' })}
          {area('familyBackground', k('Family background'), { wide: true })}
        </Section>

        <Section title={t('Personal')}>
          {num('heightCm', k('Height (cm)'))}
          {text('appearance', k('Appearance'), { list: 'card-appearance' })}
          {text('hobbies', k('Hobbies'))}
          {area('personality', k('Personality'), { wide: true })}
          {area('health', k('Health'))}
        </Section>

        <Section title={t('Expectations')}>
          {num('wantAgeMin', k('Want age from'))}
          {num('wantAgeMax', k('Want age to'))}
          {tags('wantCommunity', k('Want community'), 'card-edah', k('Edah placeholder'))}
          {tags('wantKehillah', k('Want kehillah'), 'card-kehillah', k('Kehillah placeholder'))}
          {text('wantEducation', k('Want education'), { list: 'card-education' })}
          {text('wantOccupation', k('Want occupation'), { list: 'card-occupation' })}
          {area('wantNotes', k('Want notes'), { full: true })}
        </Section>

        <Section title={label('references', 'References')} full changed={marked.has('references')}>
          <div className="refs">
            {refs.map((r, i) => (
              <div className="ref-row" key={i}>
                <Field label={t('Name')}>
                  <input value={r.name} onChange={(e) => setRefs(refs.map((x, j) => (j === i ? { ...x, name: e.target.value } : x)))} />
                </Field>
                <Field label={t('Phone')}>
                  <input
                    dir="ltr"
                    value={r.phone}
                    onChange={(e) => setRefs(refs.map((x, j) => (j === i ? { ...x, phone: e.target.value } : x)))}
                  />
                </Field>
                <Field label={t('Who they are')}>
                  <input value={r.note} onChange={(e) => setRefs(refs.map((x, j) => (j === i ? { ...x, note: e.target.value } : x)))} />
                </Field>
                <button type="button" className="btn danger small" onClick={() => setRefs(refs.filter((_, j) => j !== i))}>
                  {t('Delete')}
                </button>
              </div>
            ))}
            <button type="button" className="btn" onClick={() => setRefs([...refs, { name: '', phone: '', note: '' }])}>
              <Plus size={16} /> {t('Add reference')}
            </button>
          </div>
        </Section>

        <Section title={t('Notes')} full>
          {area('shadchanNotes', k('Shadchan notes'), { hint: k('Shadchan notes hint'), wide: true })}
          {area('privateNotes', k('Private notes'), { hint: k('Private notes hint'), wide: true })}
        </Section>

        <Section title={t('Photos')} full>
          {!saved ? (
            <div className="muted">{t('Photos after save')}</div>
          ) : (
            <div className="photos">
              {photos.map((p, i) => (
                <div className="thumb" key={p.id}>
                  <button type="button" className="thumb-open" aria-label={`${t('Photos')} ${i + 1}`} onClick={() => setPhotoIndex(i)}>
                    <PhotoImg t={t} photo={p} alt="" />
                  </button>
                  <AsyncButton className="thumb-del" aria-label={t('Delete photo')} title={t('Delete photo')} onRun={() => props.onDeletePhoto(card.id, p)}>
                    <X size={12} />
                  </AsyncButton>
                </div>
              ))}
              {/* The page's own button: the file input itself would show the toolkit's English words. */}
              <label className={`btn file-btn${busyUploading ? ' disabled' : ''}`}>
                <ImagePlus size={16} aria-hidden="true" />
                <span>{t('Add photos')}</span>
                <input
                  type="file"
                  name="photos"
                  className="visually-hidden"
                  accept="image/jpeg,image/png,image/webp,image/gif"
                  multiple
                  disabled={busyUploading}
                  onChange={(e) => {
                    const files = Array.from(e.target.files ?? []);
                    e.target.value = '';
                    if (files.length > 0) void props.onAddPhotos(card.id, files);
                  }}
                />
              </label>
            </div>
          )}
          {saved && props.uploads && props.uploads.length > 0 ? <UploadList t={t} uploads={props.uploads} /> : null}
        </Section>
      </div>
      <PhotoLightbox t={t} photos={photos} index={photoIndex} onIndexChange={setPhotoIndex} onClose={() => setPhotoIndex(-1)} />
    </div>
  );
}

function UploadList({ t, uploads }: { t: Translate; uploads: Upload[] }) {
  return (
    <ul className="uploads" aria-live="polite">
      {uploads.map((u) => (
        <li key={u.key} className={`upload ${u.state}`}>
          {u.state === 'refused' ? (
            <TriangleAlert size={14} aria-hidden="true" />
          ) : u.state === 'done' ? (
            <Check size={14} aria-hidden="true" />
          ) : (
            <LoaderCircle size={14} className={u.state === 'sending' ? 'spinner' : undefined} aria-hidden="true" />
          )}{' '}
          <bdi className="file">{u.name}</bdi>
          {' — '}
          {u.state === 'refused' ? u.backendMessage ? <BackendText t={t} message={u.backendMessage} /> : t(u.message ?? '') : t(u.state === 'sending' ? 'uploading…' : u.state === 'done' ? 'added' : 'waiting…')}
        </li>
      ))}
    </ul>
  );
}

function Section({ title, children, full, changed }: { title: string; children: ReactNode; full?: boolean; changed?: boolean }) {
  return (
    <section className={`panel section ${full ? 'full' : ''}${changed ? ' changed-elsewhere' : ''}`}>
      <h2>{title}</h2>
      <div className="grid">{children}</div>
    </section>
  );
}

// A field holding several controls (the chips' buttons) must not be a label: a click on the
// label's text would press the first button inside it.
function Field(props: {
  label: string;
  children: ReactNode;
  wide?: boolean;
  full?: boolean;
  hint?: string;
  group?: boolean;
  changed?: boolean;
}) {
  const cls = (props.full ? 'field full' : props.wide ? 'field wide' : 'field') + (props.changed ? ' changed-elsewhere' : '');
  const body = (
    <>
      <span>{props.label}</span>
      {props.children}
      {props.hint ? <small className="hint">{props.hint}</small> : null}
    </>
  );
  if (props.group) {
    return (
      <div className={cls} role="group" aria-label={props.label}>
        {body}
      </div>
    );
  }
  return <label className={cls}>{body}</label>;
}

/**
 * Cards that may be this same person, asked for once typing in the name, phones, e-mail or
 * birth date pauses. Only those fields travel: the photos the editor holds stay here.
 */
function usePossibleDuplicates(card: Candidate, find: (card: Candidate) => Promise<Duplicate[] | null>): Duplicate[] {
  const [found, setFound] = useState<Duplicate[]>([]);
  const { id, firstName, lastName, phone, phone2, email } = card;
  const birthDate = card.birthDate ?? '';
  useEffect(() => {
    let current = true;
    const timer = window.setTimeout(() => {
      const probe = { ...card, photos: null, references: [] };
      find(probe)
        .then((list) => current && setFound(list ?? []))
        .catch(() => current && setFound([]));
    }, DUPLICATE_CHECK_DELAY_MS);
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
    // Only the compared fields start a new check; the other fields and the callback do not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, firstName, lastName, phone, phone2, email, birthDate]);
  return found;
}

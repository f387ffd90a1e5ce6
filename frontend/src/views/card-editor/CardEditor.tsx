import { useEffect, useState, type ReactNode } from 'react';
import { Check, LoaderCircle, Plus, Save, Snowflake, Sun, Trash2, TriangleAlert, X } from 'lucide-react';
import { errorText, type Candidate, type FieldOptions, type Photo, type Reference } from '../../backend';
import type { Translate } from '../../i18n';
import { AsyncButton } from '../../components/AsyncButton';
import { OptionLists } from '../../components/OptionLists';
import { PhotoImg } from '../../components/PhotoImg';
import { PhotoLightbox } from '../../components/PhotoLightbox';
import { TagInput } from '../../components/TagInput';
import { numberFromInput } from './newCandidate';
import type { Upload } from '../card/useCard';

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
}

type TextKey = {
  [K in keyof Candidate]-?: Candidate[K] extends string ? K : never;
}[keyof Candidate];
type NumberKey = 'siblingsCount' | 'heightCm' | 'wantAgeMin' | 'wantAgeMax';

export function CardEditor(props: Props) {
  const { t, card, fieldOptions, onChange, onSave, onCancel } = props;
  const [hebrewDate, setHebrewDate] = useState('');
  const [saveError, setSaveError] = useState('');
  const [photoIndex, setPhotoIndex] = useState(-1);
  const saved = card.id !== 0;
  const birthDate = card.birthDate ?? '';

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

  const setText = (key: TextKey, value: string) => onChange({ ...card, [key]: value });
  const setNumber = (key: NumberKey, text: string) => onChange({ ...card, [key]: numberFromInput(text) });
  const refs: Reference[] = card.references ?? [];
  const setRefs = (next: Reference[]) => onChange({ ...card, references: next });

  const save = async () => {
    setSaveError('');
    try {
      await onSave(card);
    } catch (err) {
      setSaveError(errorText(err));
    }
  };

  const text = (key: TextKey, label: string, opts: { list?: string; placeholder?: string; ltr?: boolean; wide?: boolean } = {}) => (
    <Field label={t(label)} wide={opts.wide}>
      <input
        name={key}
        value={(card[key] as string | undefined) ?? ''}
        list={opts.list}
        placeholder={opts.placeholder ? t(opts.placeholder) : undefined}
        dir={opts.ltr ? 'ltr' : undefined}
        onChange={(e) => setText(key, e.target.value)}
      />
    </Field>
  );
  const area = (key: TextKey, label: string, opts: { wide?: boolean; full?: boolean; hint?: string } = {}) => (
    <Field label={t(label)} wide={opts.wide} full={opts.full} hint={opts.hint ? t(opts.hint) : undefined}>
      <textarea
        name={key}
        rows={3}
        value={(card[key] as string | undefined) ?? ''}
        onChange={(e) => setText(key, e.target.value)}
      />
    </Field>
  );
  const num = (key: NumberKey, label: string) => (
    <Field label={t(label)}>
      <input
        type="number"
        name={key}
        value={card[key] ? String(card[key]) : ''}
        onChange={(e) => setNumber(key, e.target.value)}
      />
    </Field>
  );
  const tags = (key: TextKey, label: string, list: string, placeholder: string, hint?: string) => (
    <Field label={t(label)} group>
      <TagInput
        value={(card[key] as string | undefined) ?? ''}
        onChange={(v) => setText(key, v)}
        listId={list}
        placeholder={t(placeholder)}
        hint={hint ? t(hint) : undefined}
      />
    </Field>
  );

  const photos = card.photos ?? [];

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
        {saveError ? <div className="save-error">{saveError}</div> : null}
      </div>

      <div className="sections">
        <Section title={t('Identity')}>
          {text('firstName', 'First name')}
          {text('lastName', 'Last name')}
          {text('nickname', 'Nickname')}
          <Field label={t('Gender')}>
            <select name="gender" value={card.gender} onChange={(e) => setText('gender', e.target.value)}>
              <option value="male">{t('Male')}</option>
              <option value="female">{t('Female')}</option>
            </select>
          </Field>
          <Field label={t('Birth date')}>
            <input type="date" name="birthDate" value={birthDate} onChange={(e) => setText('birthDate', e.target.value)} />
          </Field>
          <Field label={t('Hebrew date')}>
            <div className="readonly" data-testid="hebrew-date">
              {hebrewDate || '—'}
            </div>
          </Field>
        </Section>

        <Section title={t('Contact')}>
          {text('phone', 'Phone', { ltr: true })}
          {text('phone2', 'Phone 2', { ltr: true })}
          {text('email', 'Email', { ltr: true })}
          {text('city', 'City', { list: 'card-city' })}
          {text('address', 'Address', { wide: true })}
        </Section>

        <Section title={t('Background')}>
          {tags('community', 'Edah', 'card-edah', 'Edah placeholder', 'Edah hint')}
          {tags('kehillah', 'Kehillah', 'card-kehillah', 'Kehillah placeholder', 'Tags hint')}
          {text('religiosity', 'Religiosity', { list: 'card-religiosity' })}
          {text('style', 'Style', { list: 'card-style', placeholder: 'Style placeholder' })}
          {text('school', 'School', { list: 'card-school' })}
          {text('education', 'Education', { list: 'card-education' })}
          {text('occupation', 'Occupation', { list: 'card-occupation' })}
          {text('workplace', 'Workplace', { wide: true })}
        </Section>

        <Section title={t('Family')}>
          {text('fatherName', 'Father')}
          {text('motherName', 'Mother')}
          {num('siblingsCount', 'Siblings')}
          {text('parentsCity', 'Parents city', { list: 'card-city' })}
          {area('familyBackground', 'Family background', { wide: true })}
        </Section>

        <Section title={t('Personal')}>
          {num('heightCm', 'Height (cm)')}
          {text('appearance', 'Appearance', { list: 'card-appearance' })}
          {text('hobbies', 'Hobbies')}
          {area('personality', 'Personality', { wide: true })}
          {area('health', 'Health')}
        </Section>

        <Section title={t('Expectations')}>
          {num('wantAgeMin', 'Want age from')}
          {num('wantAgeMax', 'Want age to')}
          {tags('wantCommunity', 'Want community', 'card-edah', 'Edah placeholder')}
          {tags('wantKehillah', 'Want kehillah', 'card-kehillah', 'Kehillah placeholder')}
          {text('wantEducation', 'Want education', { list: 'card-education' })}
          {text('wantOccupation', 'Want occupation', { list: 'card-occupation' })}
          {area('wantNotes', 'Want notes', { full: true })}
        </Section>

        <Section title={t('References')} full>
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
          {area('shadchanNotes', 'Shadchan notes', { hint: 'Shadchan notes hint', wide: true })}
          {area('privateNotes', 'Private notes', { hint: 'Private notes hint', wide: true })}
        </Section>

        <Section title={t('Photos')} full>
          {!saved ? (
            <div className="muted">{t('Photos after save')}</div>
          ) : (
            <div className="photos">
              {photos.map((p, i) => (
                <div className="thumb" key={p.id}>
                  <PhotoImg t={t} photo={p} onClick={() => setPhotoIndex(i)} />
                  <AsyncButton className="thumb-del" aria-label={t('Delete photo')} title={t('Delete photo')} onRun={() => props.onDeletePhoto(card.id, p)}>
                    <X size={12} />
                  </AsyncButton>
                </div>
              ))}
              <input
                type="file"
                name="photos"
                accept="image/jpeg,image/png,image/webp,image/gif"
                multiple
                disabled={(props.uploads ?? []).some((u) => u.state === 'waiting' || u.state === 'sending')}
                onChange={(e) => {
                  const files = Array.from(e.target.files ?? []);
                  e.target.value = '';
                  if (files.length > 0) void props.onAddPhotos(card.id, files);
                }}
              />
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
          {u.state === 'refused' ? t(u.message ?? '') : t(u.state === 'sending' ? 'uploading…' : u.state === 'done' ? 'added' : 'waiting…')}
        </li>
      ))}
    </ul>
  );
}

function Section({ title, children, full }: { title: string; children: ReactNode; full?: boolean }) {
  return (
    <section className={`panel section ${full ? 'full' : ''}`}>
      <h2>{title}</h2>
      <div className="grid">{children}</div>
    </section>
  );
}

// A field holding several controls (the chips' buttons) must not be a label: a click on the
// label's text would press the first button inside it.
function Field(props: { label: string; children: ReactNode; wide?: boolean; full?: boolean; hint?: string; group?: boolean }) {
  const cls = props.full ? 'field full' : props.wide ? 'field wide' : 'field';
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

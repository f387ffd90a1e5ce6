import { useMemo, useState, type ReactNode } from 'react';
import { CalendarPlus, Pencil, Trash2 } from 'lucide-react';
import { errorText, type Meeting } from '../../backend';
import { SaveErrors } from '../../components/SaveErrors';
import { countText, type Translate } from '../../i18n';
import { AsyncButton } from '../../components/AsyncButton';
import { ColorPicker } from '../../components/ColorPicker';
import { BackArrow } from '../../components/BackArrow';
import { DateInput, TimeInput } from '../../components/DateInput';
import { textDir } from '../../components/textDir';
import { SortableHeader } from '../../components/SortableHeader';
import { sortRows, type SortState } from '../../components/sortRows';
import { fullName, pairStatusClass, pairStatusLabelKey } from '../../components/status';
import {
  MEETING_CHANGED_ELSEWHERE,
  MeetingRefused,
  rebaseDraft,
  draftFromMeeting,
  emptyDraft,
  formatMeetingTime,
  meetingExtractors,
  joinWhen,
  meetingFromDraft,
  splitWhen,
  type MeetingDraft,
  type OpenPair,
} from './meetings';
import { fill, k } from '../../i18n';

interface Props {
  t: Translate;
  open: OpenPair | null;
  onBack: () => Promise<void> | void;
  /** Stores the meeting and reloads the list; rejects when it could not be stored. */
  onSaveMeeting: (m: Meeting) => Promise<void>;
  onDeleteMeeting: (id: number) => Promise<void> | void;
  onInterested: () => Promise<void> | void;
  onDrop: () => Promise<void> | void;
  onDeletePair: () => Promise<void> | void;
  /** Writes the meeting as a calendar file; shown for meetings that have a time. */
  onAddToCalendar?: (id: number) => Promise<void>;
  /** Where the last calendar file went. */
  exportNotice?: ReactNode;
}

/** One pair's meetings: the editor, the list and the buttons that end the match. */
export function MeetingsView({ t, open, onBack, onSaveMeeting, onDeleteMeeting, onInterested, onDrop, onDeletePair, onAddToCalendar, exportNotice }: Props) {
  const [draft, setDraft] = useState<MeetingDraft>(emptyDraft);
  const [refusal, setRefusal] = useState('');
  const [sort, setSort] = useState<SortState>({ column: 'when', dir: 'desc' });
  // The date and time fields holding text that is no date or time; Save waits for them.
  const [invalid, setInvalid] = useState<string[]>([]);
  const [showInvalid, setShowInvalid] = useState(false);
  const [saveError, setSaveError] = useState('');
  const meetings = open?.meetings;
  const sorted = useMemo(() => sortRows(meetings ?? [], sort.column, sort.dir, meetingExtractors), [meetings, sort]);
  const back = (
    <AsyncButton className="btn" icon={<BackArrow />} onRun={onBack}>
      {t('Back')}
    </AsyncButton>
  );
  if (!open) {
    return (
      <div className="view">
        {back}
        <div className="panel muted">{t('No pair selected')}</div>
      </div>
    );
  }
  const { pair, a, b } = open;
  const edit = (key: keyof MeetingDraft, value: string) => setDraft({ ...draft, [key]: value });
  const when = splitWhen(draft.when);
  const markInvalid = (field: string, bad: boolean) =>
    setInvalid((list) => (list.includes(field) === bad ? list : bad ? [...list, field] : list.filter((f) => f !== field)));
  const save = async () => {
    setSaveError('');
    setRefusal('');
    if (invalid.length > 0) {
      setShowInvalid(true);
      return;
    }
    try {
      await onSaveMeeting(meetingFromDraft(draft, pair.id));
      setShowInvalid(false);
      setDraft(emptyDraft);
    } catch (err) {
      // The editor keeps what was typed, so the matchmaker can try again.
      const message = errorText(err);
      setSaveError(message);
      if (err instanceof MeetingRefused) {
        setDraft(rebaseDraft(draft, err));
        if (message === MEETING_CHANGED_ELSEWHERE) setRefusal(t('meetings.changed_elsewhere'));
      }
    }
  };
  const header = (column: string, label: string) => <SortableHeader column={column} label={t(label)} sort={sort} onSort={setSort} />;

  return (
    <div className="view meetings-view">
      <div className="actions top-bar">
        {back}
        <AsyncButton className="btn primary" onRun={onInterested}>
          {t('Interested in marriage')}
        </AsyncButton>
        <AsyncButton className="btn" onRun={onDrop}>
          {t('Drop match')}
        </AsyncButton>
        <AsyncButton className="btn danger" onRun={onDeletePair}>
          {t('Delete match')}
        </AsyncButton>
      </div>
      <section className="panel pair-title">
        <h1>{t('Manage meetings')}</h1>
        <div>
          <bdi>{fullName(a)}</bdi> ↔ <bdi>{fullName(b)}</bdi> · {t('Score')} {pair.score}% ·{' '}
          <span className={`pair-status ${pairStatusClass(pair.status)}`}>
            {t('Status')} {t(pairStatusLabelKey(pair.status))}
          </span>
        </div>
      </section>
      {exportNotice}
      <div className="meetings-columns">
        <section className="panel meeting-editor">
          <h2>{draft.id ? t('Edit meeting') : t('New meeting')}</h2>
          <label className="field">
            <span>{t('Title')}</span>
            <input name="title" dir={textDir(draft.title)} value={draft.title} onChange={(e) => edit('title', e.target.value)} />
          </label>
          <div className="field">
            <span>{t('Color')}</span>
            <ColorPicker t={t} name="color" label={t('Color')} value={draft.color} onChange={(c) => edit('color', c)} />
          </div>
          <div className="field" role="group" aria-label={t('Date and time')}>
            <span>{t('Date and time')}</span>
            <div className="date-time">
              <DateInput
                key={draft.id}
                name="whenDate"
                value={when.date}
                placeholder={t('Date format')}
                label={t('Date and time')}
                invalidText={fill(t('field.invalid_date'), { format: t('Date format') })}
                onValidity={markInvalid}
                showInvalid={showInvalid}
                onChange={(date) => edit('when', joinWhen(date, when.time))}
              />
              <TimeInput
                key={`t${draft.id}`}
                name="whenTime"
                value={when.time}
                placeholder={t('Time format')}
                label={t('Time')}
                invalidText={fill(t('field.invalid_time'), { format: t('Time format') })}
                onValidity={markInvalid}
                showInvalid={showInvalid}
                onChange={(time) => edit('when', joinWhen(when.date, time))}
              />
            </div>
          </div>
          <label className="field">
            <span>{t('Notes')}</span>
            <textarea name="body" dir={textDir(draft.body)} rows={4} value={draft.body} onChange={(e) => edit('body', e.target.value)} />
          </label>
          <SaveErrors t={t} invalid={showInvalid && invalid.length > 0} error={saveError} />
          <div className="actions">
            <AsyncButton className="btn primary" onRun={save}>
              {t('Save meeting')}
            </AsyncButton>
          </div>
          {refusal ? (
            <div className="changed-elsewhere-note" role="status">
              {refusal}
            </div>
          ) : null}
        </section>
        <section className="panel meeting-list">
          {sorted.length === 0 ? (
            <div className="muted">{t('No meetings yet')}</div>
          ) : (
            <>
              <div className="results-line">
                <span className="count">
                  {countText(t, 'meetings', sorted.length)}
                </span>
              </div>
              <table className="data-table meetings-table">
                <thead>
                  <tr>
                    {header('title', k('Title'))}
                    {header('when', k('Date and time'))}
                    <th className="c-actions">
                      <span className="visually-hidden">{t('Actions')}</span>
                    </th>
                  </tr>
                </thead>
                <tbody>
                  {sorted.map((m) => (
                    <tr key={m.id}>
                      <td>
                        <span className="dot" style={{ background: m.color || emptyDraft.color }} /> {m.title ? <bdi>{m.title}</bdi> : t('Meeting')}
                      </td>
                      <td>{formatMeetingTime(m.startAt)}</td>
                      <td className="c-actions">
                        {onAddToCalendar && m.startAt ? (
                          <AsyncButton className="btn small" icon={<CalendarPlus size={14} />} onRun={() => onAddToCalendar(m.id)}>
                            {t('Add to calendar')}
                          </AsyncButton>
                        ) : null}
                        <button
                          type="button"
                          className="btn small"
                          onClick={() => {
                            setDraft(draftFromMeeting(m));
                            setRefusal('');
                            setSaveError('');
                          }}
                        >
                          <Pencil size={14} /> {t('Edit')}
                        </button>
                        <AsyncButton className="btn small danger" icon={<Trash2 size={14} />} onRun={() => onDeleteMeeting(m.id)}>
                          {t('Delete')}
                        </AsyncButton>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </>
          )}
        </section>
      </div>
    </div>
  );
}

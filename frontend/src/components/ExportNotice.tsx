import { FolderOpen, X } from 'lucide-react';
import type { Translate } from '../i18n';

interface Props {
  t: Translate;
  path: string;
  /** What was written: a document (the default) or a calendar file. */
  kind?: 'pdf' | 'calendar';
  onOpen: (path: string) => void;
  onDismiss: () => void;
}

/** Where an exported document went, with the way to open it. */
export function ExportNotice({ t, path, kind = 'pdf', onOpen, onDismiss }: Props) {
  return (
    <div className="export-notice" role="status">
      <span>{kind === 'calendar' ? t('The calendar file was saved to') : t('The PDF was saved to')}</span>{' '}
      <bdi className="path" dir="ltr" title={path}>
        {path}
      </bdi>
      {/* The program hands only PDF files to the system's opener; a calendar file is imported from the calendar. */}
      {kind === 'pdf' ? (
        <button type="button" className="btn small" onClick={() => onOpen(path)}>
          <FolderOpen size={14} /> {t('Open file')}
        </button>
      ) : null}
      <button type="button" className="btn ghost icon small" aria-label={t('Close')} onClick={onDismiss}>
        <X size={14} />
      </button>
    </div>
  );
}

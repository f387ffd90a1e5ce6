import type { Translate } from '../i18n';
import { BackendText } from './BackendText';

/** Why a form was not saved: fields still marked as wrong, or the backend's refusal. */
export function SaveErrors({ t, invalid, error }: { t: Translate; invalid: boolean; error: string }) {
  return (
    <>
      {invalid ? (
        <div className="save-error" role="alert">
          {t('form.fix_invalid')}
        </div>
      ) : null}
      {error ? (
        <div className="save-error" role="alert">
          <BackendText t={t} message={error} />
        </div>
      ) : null}
    </>
  );
}

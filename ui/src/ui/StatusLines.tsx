// A screen's error (alert) and notice (status line); each only when it has text.
export interface StatusLinesProps {
  error: string;
  notice: string;
}

export function StatusLines({ error, notice }: StatusLinesProps) {
  return (
    <>
      {error && (
        <p role="alert" className="alert">
          {error}
        </p>
      )}
      {notice && (
        <p role="status" className="notice">
          {notice}
        </p>
      )}
    </>
  );
}

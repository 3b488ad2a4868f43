-- A retried mix starts its count of attempts afresh: the worker fails a job claimed for the
-- fourth time as crashed three times, and a host's retries after failed mixes are no crashes.
create or replace function public.retry_mix(p_session uuid, p_cancel boolean) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_job public.jobs;
begin
  perform public.require_host(v_session);
  perform public.require_status(v_session, 'mixing');
  select * into v_job from public.jobs j where j.id = v_session.mix_job_id for update;
  if found and v_job.status <> 'failed' then
    raise exception 'Der Mix läuft noch; erst ein fehlgeschlagener Mix kann wiederholt oder abgesagt werden.';
  end if;
  if coalesce(p_cancel, false) then
    if found then
      update public.jobs set status = 'cancelled', finished_at = now() where id = v_job.id;
    end if;
    update public.sessions set status = 'recording', mix_job_id = null where id = v_session.id;
  elsif found then
    update public.jobs
    set status = 'queued', progress = 0, error_message = null, locked_by = null, locked_at = null,
        started_at = null, finished_at = null, attempts = 0
    where id = v_job.id;
  else
    raise exception 'Zu dieser Session gibt es keinen Mix, der wiederholt werden kann.';
  end if;
end
$$;

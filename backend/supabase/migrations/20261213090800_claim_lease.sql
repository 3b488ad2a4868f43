-- The worker chooses how long a silent worker keeps its job (its lease), so a crashed worker's
-- job can be taken over within seconds where the deployment wants that. Without the argument
-- the lease stays 30 minutes.
drop function if exists public.claim_job(text, text[]);

create function public.claim_job(p_worker text, p_kinds text[] default null,
                                 p_lease_seconds integer default 1800)
returns setof public.jobs
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_job public.jobs;
  v_lease interval := make_interval(secs => greatest(1, least(coalesce(p_lease_seconds, 1800), 86400)));
begin
  select * into v_job from public.jobs j
  where (j.status = 'queued' or (j.status = 'running' and j.locked_at < now() - v_lease))
    and (p_kinds is null or j.kind = any (p_kinds))
  order by j.created_at
  limit 1
  for update skip locked;
  if not found then
    return;
  end if;
  update public.jobs
  set status = 'running', locked_by = p_worker, locked_at = now(), started_at = now(),
      attempts = attempts + 1, progress = 0, error_message = null
  where id = v_job.id
  returning * into v_job;
  if v_job.kind = 'process_song' then
    update public.songs set status = 'processing', error_message = null where id = v_job.song_id;
  end if;
  return next v_job;
end
$$;

grant execute on function public.claim_job(text, text[], integer) to service_role;
